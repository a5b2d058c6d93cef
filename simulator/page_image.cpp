/*
 * Turns a format name, a page number, a content choice and a resolution into the bytes of one page
 * image. PageFormat first resolves "mixed" to one format per page. MakePageImage then either
 * renders a text page and hands that raster to the TIFF, JPEG or PDF encoder, or calls the
 * format's own bars-page builder.
 */
#include "simulator/page_image.h"

#include <algorithm>
#include <stdexcept>

#include "simulator/jpeg_page.h"
#include "simulator/pdf_page.h"
#include "simulator/text_page_raster.h"
#include "simulator/tiff_page.h"

namespace sim {

bool IsKnownImageFormat(const std::string& format) {
  return format == "jpeg" || format == "tiff" || format == "pdf" || format == "mixed";
}

std::string PageFormat(const std::string& format, long pageNumber) {
  if (format != "mixed") return format;
  static const char* const kTurns[] = {"jpeg", "tiff", "pdf"};
  // The double modulo keeps the index in 0..2 even for page numbers below 1: page 4 gives (3 % 3 +
  // 3) % 3 = 0, jpeg, and page 0 gives (-1 % 3 + 3) % 3 = 2, pdf.
  return kTurns[((pageNumber - 1) % 3 + 3) % 3];
}

std::string ContentTypeForFormat(const std::string& format) {
  if (format == "tiff") return "image/tiff";
  if (format == "pdf") return "application/pdf";
  // Any other value, "jpeg" included, falls through to JPEG.
  return "image/jpeg";
}

bool IsKnownPageContent(const std::string& kind) { return kind == "bars" || kind == "text"; }

std::pair<int, int> PageImageSize(const PageContent& content, int dpi) {
  if (!content.IsText()) return {PageRaster::kWidth, PageRaster::kHeight};
  return TextPageSize(dpi);
}

std::shared_ptr<const ImageLayout> MakePageImage(std::string format, long pageNumber,
                                                 uint64_t padTo, const PageContent& content,
                                                 int dpi) {
  format = PageFormat(format, pageNumber);
  if (content.IsText()) {
    // A dpi of 0, the default, or any value out of range is pulled into the renderer's limits, so
    // text pages always get a usable resolution.
    dpi = std::clamp(dpi, kMinTextDpi, kMaxTextDpi);
    const PageRaster page = RenderTextPage(pageNumber, dpi, content);
    if (format == "tiff") return PaddedTiff(EncodeTiff(page, dpi), padTo);
    // One JPEG encoding serves both the PDF, which embeds it unchanged, and the plain JPEG reply.
    std::string jpeg = EncodeJpeg(page, 80, dpi);
    if (format == "pdf") return ScannedPdfPage(jpeg, page.Width(), page.Height(), padTo);
    if (format == "jpeg") return PaddedJpeg(std::move(jpeg), padTo);
    throw std::invalid_argument("unknown image format \"" + format + "\"");
  }
  if (format == "jpeg") return JpegPage(pageNumber, padTo);
  if (format == "tiff") return TiffPage(pageNumber, padTo);
  if (format == "pdf") return PdfPage(pageNumber, padTo);
  throw std::invalid_argument("unknown image format \"" + format + "\"");
}

}  // namespace sim
