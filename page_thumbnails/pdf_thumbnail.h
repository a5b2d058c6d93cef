#pragma once
// PDF through libqpdf: the page count always, and the first page drawn when it is what a
// scanner makes of a page, one image (JPEG through the scaled JPEG decoder; grey or RGB or
// black-and-white samples streamed through the scaler, never held whole). Anything else on
// the first page (text, drawings) gets no drawing: rendering a PDF page takes a PDF renderer,
// which is far more work and code than a thumbnail is worth.
#include <optional>
#include <string>

#include "page_thumbnails/rgb_image.h"

namespace page_thumbnails {

struct PdfPreview {
  int pageCount = 0;
  std::optional<RgbImage> firstPage;  // empty: the first page is not one image
};

// False (and `error` set) when the file cannot be read as PDF or has no page.
bool PdfThumbnail(const std::string& path, BoxSize box, PdfPreview& preview, std::string& error);

}  // namespace page_thumbnails
