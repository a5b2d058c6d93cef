#include "text_recognition/page_image_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include <leptonica/allheaders.h>
#include <turbojpeg.h>

#include "job_pdf/jpeg_info.h"
#include "job_pdf/page_kind.h"

namespace text_recognition {

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

namespace {

// Leptonica reports damaged files on standard error; we name them ourselves. The setting is one
// for the whole process.
void QuietLeptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// Counts the pages without decoding any of them.
int TiffPageCount(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  l_int32 count = 0;
  if (tiffGetCount(file, &count) != 0) count = 0;
  std::fclose(file);
  return count;
}

bool TooLarge(long long width, long long height, std::string& error) {
  if (width * height <= kMaxPagePixels) return false;
  error = "too large to recognise (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
  return true;
}

// Decoded straight to grey into the picture's own memory: one copy of the page, and no
// decoder remarks on standard error.
PixPtr ReadJpeg(const std::string& path, std::string& error) {
  job_pdf::JpegInfo info;
  if (!job_pdf::ReadJpegInfo(path, info, error)) return nullptr;
  if (TooLarge(info.width, info.height, error)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PixPtr page(pixCreate(info.width, info.height, 8));
  tjhandle decoder = tjInitDecompress();
  if (!page || !decoder || bytes.empty()) {
    if (decoder) tjDestroy(decoder);
    error = "cannot read the picture";
    return nullptr;
  }
  const int failed = tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                   reinterpret_cast<unsigned char*>(pixGetData(page.get())), info.width,
                                   pixGetWpl(page.get()) * 4, info.height, TJPF_GRAY, TJFLAG_STOPONWARNING);
  if (failed) error = std::string("damaged JPEG: ") + tjGetErrorStr2(decoder);
  tjDestroy(decoder);
  if (failed) return nullptr;
  // Leptonica keeps each group of four pixels as one native-endian word.
  pixEndianByteSwap(page.get());
  pixSetResolution(page.get(), static_cast<l_int32>(info.dpiX + 0.5), static_cast<l_int32>(info.dpiY + 0.5));
  return page;
}

// Colour and palette pages become grey: recognition reads brightness only, and a grey page
// takes a quarter of the memory of a colour one.
PixPtr Grey(PixPtr page) {
  if (pixGetDepth(page.get()) == 1 && !pixGetColormap(page.get())) return page;
  if (pixGetDepth(page.get()) == 8 && !pixGetColormap(page.get())) return page;
  return PixPtr(pixConvertTo8(page.get(), 0));
}

}  // namespace

int RecognisablePageCount(const std::string& path, std::string& error) {
  QuietLeptonica();
  switch (job_pdf::DetectPageKind(path, error)) {
    case job_pdf::PageKind::Jpeg: {
      job_pdf::JpegInfo info;
      return job_pdf::ReadJpegInfo(path, info, error) ? 1 : 0;
    }
    case job_pdf::PageKind::Tiff:
      if (const int pages = TiffPageCount(path); pages > 0) return pages;
      error = "damaged TIFF";
      return 0;
    case job_pdf::PageKind::Pdf:
      error = "a PDF page, kept without recognised text";
      return 0;
    case job_pdf::PageKind::Unknown:
      break;
  }
  return 0;
}

PixPtr ReadPageImage(const std::string& path, int pageOfFile, std::string& error) {
  QuietLeptonica();
  std::string kindError;
  const job_pdf::PageKind kind = job_pdf::DetectPageKind(path, kindError);
  if (kind == job_pdf::PageKind::Jpeg) return ReadJpeg(path, error);
  if (kind != job_pdf::PageKind::Tiff) {
    error = kindError.empty() ? "not a JPEG or TIFF picture" : kindError;
    return nullptr;
  }
  // The header tells the size before any pixel is decoded.
  l_int32 width = 0, height = 0, bits = 0, samples = 0, resolution = 0, palette = 0, format = 0;
  if (readHeaderTiff(path.c_str(), pageOfFile, &width, &height, &bits, &samples, &resolution, &palette, &format) != 0 ||
      width <= 0 || height <= 0) {
    error = "damaged TIFF";
    return nullptr;
  }
  if (TooLarge(width, height, error)) return nullptr;
  PixPtr page(pixReadTiff(path.c_str(), pageOfFile));
  if (!page) {
    error = "damaged TIFF";
    return nullptr;
  }
  page = Grey(std::move(page));
  if (!page) error = "cannot convert the picture to grey";
  return page;
}

}  // namespace text_recognition
