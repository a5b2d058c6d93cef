#pragma once
// TIFF through libtiff, reading only what the size needs: a reduced-resolution copy of the
// first page when the file has one large enough, and of the page's rows only those that count
// for the thumbnail (an uncompressed page is read at those rows alone); the page is never
// held whole in memory.
#include <optional>
#include <string>

#include "page_thumbnails/rgb_image.h"

namespace page_thumbnails {

std::optional<RgbImage> TiffThumbnail(const std::string& path, BoxSize box, std::string& error);

}  // namespace page_thumbnails
