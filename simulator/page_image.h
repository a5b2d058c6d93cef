#pragma once
// The page images the simulated scanner delivers, by file format.
#include <cstdint>
#include <memory>
#include <string>

#include "simulator/image_layout.h"

namespace sim {

bool IsKnownImageFormat(const std::string& format);  // "jpeg", "tiff", "pdf", "mixed"
// The format of one page: "mixed" takes jpeg, tiff and pdf in turn, from page 1.
std::string PageFormat(const std::string& format, long pageNumber);
std::string ContentTypeForFormat(const std::string& format);  // of a page format

// The same bytes for the same arguments, every time.
std::shared_ptr<const ImageLayout> MakePageImage(std::string format, long pageNumber,
                                                 uint64_t padTo);

}  // namespace sim
