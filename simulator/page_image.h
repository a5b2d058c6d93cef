#pragma once
// The page images the simulated scanner delivers, by file format.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "simulator/image_layout.h"
#include "simulator/page_content.h"

namespace sim {

bool IsKnownImageFormat(const std::string& format);  // "jpeg", "tiff", "pdf", "mixed"
// The format of one page: "mixed" takes jpeg, tiff and pdf in turn, from page 1.
std::string PageFormat(const std::string& format, long pageNumber);
std::string ContentTypeForFormat(const std::string& format);  // of a page format

// The same bytes for the same arguments, every time. `dpi` is the resolution the page was
// scanned at; the bars content is one small picture whatever it is.
std::shared_ptr<const ImageLayout> MakePageImage(std::string format, long pageNumber,
                                                 uint64_t padTo, const PageContent& content = {},
                                                 int dpi = 0);

// The size in pixels of the picture MakePageImage gives for these arguments.
std::pair<int, int> PageImageSize(const PageContent& content, int dpi);

}  // namespace sim
