#pragma once
// Reading the pages of a page file as pictures to recognise: JPEG, and every page of a TIFF,
// through leptonica; one page decoded at a time.
#include <memory>
#include <string>

struct Pix;

namespace text_recognition {

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Larger pictures are not recognised: 150 million pixels is A4 at 1200 dpi with room to spare,
// and a file claiming more must not make us allocate gigabytes.
constexpr long long kMaxPagePixels = 150'000'000;

// The pages of a page file that can be recognised: 1 for a whole JPEG, the pages of a TIFF; 0
// with `error` set for anything else (a PDF page file, a damaged or unknown file). Reads the
// file's markers or page directory only.
int RecognisablePageCount(const std::string& path, std::string& error);

// Page `pageOfFile` (from 0) of a JPEG or TIFF file as 8-bit grey, or 1-bit as it is; null
// with `error` set when it cannot be decoded or is too large.
PixPtr ReadPageImage(const std::string& path, int pageOfFile, std::string& error);

}  // namespace text_recognition
