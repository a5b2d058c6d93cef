/*
 * Draws 8-bit grey page pictures: a white canvas, filled rectangles clipped to its edges, and text
 * in a small built-in dot font whose glyphs GlyphFor looks up by character. ForPage puts these
 * together into the bars page: a grey paper border, "Page N" scaled to fit the width, and grey
 * bars whose lengths change with the page number.
 */
#include "simulator/page_raster.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

// Rows of a 5x7 glyph, top first, bit 4 the leftmost dot.
using Glyph = std::array<uint8_t, 7>;

// Returns nullptr for any character other than the digits, 'P', 'a', 'g', 'e' and a space. The
// tables are static, so the pointers stay valid for the whole run.
const Glyph* GlyphFor(char c) {
  static const Glyph kDigits[10] = {
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
  static const Glyph kP = {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
  static const Glyph ka = {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F};
  static const Glyph kg = {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E};
  static const Glyph ke = {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E};
  static const Glyph kBlank = {};
  if (c >= '0' && c <= '9') return &kDigits[c - '0'];
  switch (c) {
    case 'P': return &kP;
    case 'a': return &ka;
    case 'g': return &kg;
    case 'e': return &ke;
    case ' ': return &kBlank;
    default: return nullptr;
  }
}

}  // namespace

PageRaster::PageRaster(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 255) {}

void PageRaster::FillRect(int x, int y, int w, int h, uint8_t grey) {
  // Clipping lets callers pass rectangles that lie partly or wholly off the canvas; a rectangle
  // wholly outside leaves x1 <= x0 or y1 <= y0 and draws nothing.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) pixels_[static_cast<size_t>(yy) * width_ + xx] = grey;
}

int PageRaster::DrawText(const std::string& text, int x, int y, int scale, uint8_t grey) {
  int pen = x;
  for (char c : text) {
    const Glyph* g = GlyphFor(c);
    // Unknown characters are drawn as blanks but still move the pen on.
    if (!g) g = GlyphFor(' ');
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if ((*g)[row] & (0x10 >> col)) FillRect(pen + col * scale, y + row * scale, scale, scale, grey);
    // Each character cell is 6 dots wide: 5 for the glyph and 1 of spacing.
    pen += 6 * scale;
  }
  return pen - x;
}

PageRaster PageRaster::ForPage(long pageNumber) {
  PageRaster page(kWidth, kHeight);
  const int margin = 40;
  // Paper edge as a scanner sees it.
  page.FillRect(0, 0, kWidth, 3, 200);
  page.FillRect(0, kHeight - 3, kWidth, 3, 200);
  page.FillRect(0, 0, 3, kHeight, 200);
  page.FillRect(kWidth - 3, 0, 3, kHeight, 200);

  const std::string title = "Page " + std::to_string(pageNumber);
  // For example, "Page 12" has 7 characters, so (510 - 80) / 42 = 10, which is clamped to 8.
  // Longer titles shrink the dots, down to 1 pixel.
  const int scale = std::clamp((kWidth - 2 * margin) / (6 * static_cast<int>(title.size())), 1, 8);
  page.DrawText(title, margin, margin, scale, 0);

  // Lines of "text" whose lengths differ from page to page.
  int line = 0;
  // Bars start 40 pixels below the title and repeat every 22 pixels while a bar 8 pixels tall
  // still ends above the bottom margin.
  for (int y = margin + 7 * scale + 40; y + 8 < kHeight - margin; y += 22, ++line) {
    const long spread = (pageNumber * 37 + line * 53) % 131;
    // Every seventh line (line % 7 == 6) is 160 pixels shorter. For positive page numbers, spread
    // adds 0 to 130 pixels, and the width below is capped at the space between the margins.
    const int length = (line % 7 == 6) ? 140 + static_cast<int>(spread) : 300 + static_cast<int>(spread);
    page.FillRect(margin, y, std::min(length, kWidth - 2 * margin), 8, 150);
  }
  return page;
}

}  // namespace sim
