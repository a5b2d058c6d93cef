#pragma once
// Baseline JPEG pages (through libjpeg).
#include <cstdint>
#include <memory>
#include <string>

#include "simulator/image_layout.h"
#include "simulator/page_raster.h"

namespace sim {

std::string EncodeJpeg(const PageRaster& raster, int quality = 80, int dpi = 60);

// A JPEG padded with comment segments after the start marker to at least `padTo` bytes, so
// the file stays a valid JPEG.
std::shared_ptr<const ImageLayout> PaddedJpeg(std::string jpeg, uint64_t padTo);

// Page `pageNumber` with the bars content as JPEG, padded as above.
std::shared_ptr<const ImageLayout> JpegPage(long pageNumber, uint64_t padTo);

}  // namespace sim
