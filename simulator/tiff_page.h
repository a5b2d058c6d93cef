#pragma once
// Uncompressed 8-bit grey baseline TIFF pages.
#include <cstdint>
#include <memory>
#include <string>

#include "simulator/image_layout.h"
#include "simulator/page_raster.h"

namespace sim {

std::string EncodeTiff(const PageRaster& raster);

// Page `pageNumber` as TIFF; padded after the image data (which TIFF readers never look
// at, since everything is found through offsets) to at least `padTo` bytes.
std::shared_ptr<const ImageLayout> TiffPage(long pageNumber, uint64_t padTo);

}  // namespace sim
