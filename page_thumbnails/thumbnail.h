#pragma once
// From a page file to a small picture of it: JPEG decoded at reduced scale, TIFF read row by
// row (only the rows the size needs), PDF as its first page when that page is one scanned
// image, else a document icon with the page count. A file that cannot be read gives the
// "cannot show" picture, never an exception.
#include <string>

#include "page_thumbnails/rgb_image.h"

namespace page_thumbnails {

enum class ThumbnailKind {
  Picture,       // the page itself
  DocumentIcon,  // a PDF whose first page is not one image: the icon, with pageCount beside it
  CannotShow,    // damaged, unknown or unreadable
};

struct Thumbnail {
  ThumbnailKind kind = ThumbnailKind::CannotShow;
  RgbImage image;      // fits in the box asked for, page proportions kept
  int pageCount = 1;   // a PDF's pages; 1 for the other formats, whose first page is shown
  std::string reason;  // CannotShow: why, for a log or a tooltip
};

// The page file's first page fitted into `box`.
Thumbnail MakeThumbnail(const std::string& path, BoxSize box);

}  // namespace page_thumbnails
