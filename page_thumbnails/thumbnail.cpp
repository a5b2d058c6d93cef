/*
 * Turns a page file into a Thumbnail by its first bytes: JPEG, TIFF and PDF each go to their own
 * reader, and every failure becomes the "cannot show" picture with a reason. A JPEG is read whole
 * into memory and decoded from there. The TIFF and PDF readers are given the path and open the
 * file themselves. MakeThumbnail wraps the internal Make so that an exception thrown anywhere
 * inside it also comes back as a "cannot show" thumbnail.
 */
#include "page_thumbnails/thumbnail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "page_thumbnails/drawn_pictures.h"
#include "page_thumbnails/jpeg_thumbnail.h"
#include "page_thumbnails/pdf_thumbnail.h"
#include "page_thumbnails/tiff_thumbnail.h"

namespace page_thumbnails {

namespace {

// A JPEG page is read whole; one this large is not a scanned page.
constexpr long long kMaxJpegFileBytes = 256LL * 1024 * 1024;

enum class Format { Jpeg, Tiff, Pdf, Unknown };

// Owns the handle, so each early return from Make closes it. Make may close the handle itself, but
// it then sets it to null so the destructor does not close it a second time.
struct File {
  std::FILE* handle = nullptr;
  ~File() {
    if (handle) std::fclose(handle);
  }
};

// By the file's first bytes, not its name: a page keeps whatever extension it was given.
Format Sniff(const unsigned char* head, std::size_t size) {
  // The JPEG start-of-image marker FF D8, followed by the 0xFF of the next marker. TIFF is "II"
  // (little-endian) or "MM" (big-endian), then 42 for classic TIFF or 43 for BigTIFF, with the
  // byte order deciding which of the two bytes holds it.
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Format::Jpeg;
  if (size >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                    (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
    return Format::Tiff;
  // A PDF may have a little rubbish before its header.
  for (std::size_t i = 0; i + 5 <= size; ++i)
    if (std::memcmp(head + i, "%PDF-", 5) == 0) return Format::Pdf;
  return Format::Unknown;
}

Thumbnail CannotShow(BoxSize box, std::string reason) {
  Thumbnail thumbnail;
  thumbnail.kind = ThumbnailKind::CannotShow;
  thumbnail.image = CannotShowPicture(box);
  thumbnail.reason = std::move(reason);
  return thumbnail;
}

Thumbnail Picture(RgbImage image, int pageCount = 1) {
  Thumbnail thumbnail;
  thumbnail.kind = ThumbnailKind::Picture;
  thumbnail.image = std::move(image);
  thumbnail.pageCount = pageCount;
  return thumbnail;
}

// Gets the size from the end of the file and checks it before anything is allocated, so a 300 MiB
// file fails with "too large for a page" and no buffer is made.
bool ReadWhole(std::FILE* file, std::vector<std::uint8_t>& bytes, std::string& error) {
  if (std::fseek(file, 0, SEEK_END) != 0) {
    error = "cannot be read";
    return false;
  }
  const long size = std::ftell(file);
  if (size < 0 || size > kMaxJpegFileBytes) {
    error = size < 0 ? "cannot be read" : "too large for a page";
    return false;
  }
  // Sniffing left the position after the first 1024 bytes and the seek moved it to the end, so the
  // read must start again from byte 0.
  std::rewind(file);
  bytes.resize(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    error = "cannot be read";
    return false;
  }
  return true;
}

Thumbnail Make(const std::string& path, BoxSize box) {
  File file;
  file.handle = std::fopen(path.c_str(), "rb");
  if (!file.handle) return CannotShow(box, "cannot be opened: " + std::string(std::strerror(errno)));
  unsigned char head[1024];
  // For a short file, headSize can be below 1024, and Sniff looks only at the bytes actually read.
  // A headSize of 0 reaches the "empty file" reason below.
  const std::size_t headSize = std::fread(head, 1, sizeof head, file.handle);
  std::string error;
  switch (Sniff(head, headSize)) {
    case Format::Jpeg: {
      std::vector<std::uint8_t> bytes;
      if (!ReadWhole(file.handle, bytes, error)) return CannotShow(box, error);
      std::optional<RgbImage> image = JpegThumbnail(bytes.data(), bytes.size(), box, error);
      return image ? Picture(std::move(*image)) : CannotShow(box, error);
    }
    case Format::Tiff: {
      std::optional<RgbImage> image = TiffThumbnail(path, box, error);
      return image ? Picture(std::move(*image)) : CannotShow(box, error);
    }
    case Format::Pdf: {
      // The PDF reader opens the path on its own, so this handle is closed first and then set to
      // null for File's destructor.
      std::fclose(file.handle);
      file.handle = nullptr;
      PdfPreview preview;
      if (!PdfThumbnail(path, box, preview, error)) return CannotShow(box, error);
      // The PDF reader can succeed without a first-page picture. That case gives the document
      // icon, which still carries the page count.
      if (preview.firstPage) return Picture(std::move(*preview.firstPage), preview.pageCount);
      Thumbnail icon;
      icon.kind = ThumbnailKind::DocumentIcon;
      icon.image = DocumentIcon(box);
      icon.pageCount = preview.pageCount;
      return icon;
    }
    case Format::Unknown:
      break;
  }
  // Reached only for Format::Unknown, and that includes a file with no bytes at all.
  return CannotShow(box, headSize == 0 ? "empty file" : "not a JPEG, TIFF or PDF page");
}

}  // namespace

// Catches std::exception and its subclasses only. Anything else that is thrown leaves
// MakeThumbnail.
Thumbnail MakeThumbnail(const std::string& path, BoxSize box) {
  try {
    return Make(path, box);
  } catch (const std::exception& e) {
    // Out of memory, or a library's own failure: still only this page's problem.
    return CannotShow(box, e.what());
  }
}

}  // namespace page_thumbnails
