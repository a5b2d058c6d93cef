#pragma once
// Uncompressed 8-bit grey baseline TIFF pages.
#include <cstdint>
#include <memory>
#include <string>

#include "simulator/image_layout.h"
#include "simulator/page_raster.h"

namespace sim {

std::string EncodeTiff(const PageRaster& raster, int dpi = 60);

// A TIFF padded after the image data (which TIFF readers never look at, since everything is
// found through offsets) to at least `padTo` bytes.
std::shared_ptr<const ImageLayout> PaddedTiff(std::string tiff, uint64_t padTo);

// Page `pageNumber` with the bars content as TIFF, padded as above.
std::shared_ptr<const ImageLayout> TiffPage(long pageNumber, uint64_t padTo);

}  // namespace sim
