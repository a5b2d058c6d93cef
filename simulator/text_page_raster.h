#pragma once
// A letter-size page printed with a real font (FreeType and a DejaVu font) at a scanner's
// resolution: the title "Page N" and the page's paragraph, as KnownTextLines gives them.
#include <utility>

#include "simulator/page_content.h"
#include "simulator/page_raster.h"

namespace sim {

constexpr int kMinTextDpi = 50;
constexpr int kMaxTextDpi = 1200;

// The same pixels for the same arguments, every time (noise included). `dpi` is held to
// kMinTextDpi..kMaxTextDpi.
PageRaster RenderTextPage(long pageNumber, int dpi, const PageContent& look);

// Width and height in pixels of the page RenderTextPage gives at `dpi`.
std::pair<int, int> TextPageSize(int dpi);

}  // namespace sim
