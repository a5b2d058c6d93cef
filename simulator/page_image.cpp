#include "simulator/page_image.h"

#include <stdexcept>

#include "simulator/jpeg_page.h"
#include "simulator/pdf_page.h"
#include "simulator/tiff_page.h"

namespace sim {

bool IsKnownImageFormat(const std::string& format) {
  return format == "jpeg" || format == "tiff" || format == "pdf" || format == "mixed";
}

std::string PageFormat(const std::string& format, long pageNumber) {
  if (format != "mixed") return format;
  static const char* const kTurns[] = {"jpeg", "tiff", "pdf"};
  return kTurns[((pageNumber - 1) % 3 + 3) % 3];
}

std::string ContentTypeForFormat(const std::string& format) {
  if (format == "tiff") return "image/tiff";
  if (format == "pdf") return "application/pdf";
  return "image/jpeg";
}

std::shared_ptr<const ImageLayout> MakePageImage(std::string format, long pageNumber,
                                                 uint64_t padTo) {
  format = PageFormat(format, pageNumber);
  if (format == "jpeg") return JpegPage(pageNumber, padTo);
  if (format == "tiff") return TiffPage(pageNumber, padTo);
  if (format == "pdf") return PdfPage(pageNumber, padTo);
  throw std::invalid_argument("unknown image format \"" + format + "\"");
}

}  // namespace sim
