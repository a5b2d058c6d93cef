#pragma once
// The page images the simulated scanner delivers, by file format.
#include <cstdint>
#include <memory>
#include <string>

#include "simulator/image_layout.h"

namespace sim {

bool IsKnownImageFormat(const std::string& format);  // "jpeg", "tiff", "pdf"
std::string ContentTypeForFormat(const std::string& format);

// The same bytes for the same arguments, every time.
std::shared_ptr<const ImageLayout> MakePageImage(const std::string& format, long pageNumber,
                                                 uint64_t padTo);

}  // namespace sim
