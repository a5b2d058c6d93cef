#include "page_thumbnails/drawn_pictures.h"

#include <algorithm>
#include <cstdlib>

namespace page_thumbnails {

namespace {

struct Colour {
  std::uint8_t r, g, b;
};

// Fills the half-open rectangle [x0, x1) by [y0, y1) after clipping it. A rectangle that is empty
// or wholly outside draws nothing.
void Fill(RgbImage& image, int x0, int y0, int x1, int y1, Colour colour) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(image.width, x1);
  y1 = std::min(image.height, y1);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = image.At(x, y);
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

void Frame(RgbImage& image, Colour colour) {
  Fill(image, 0, 0, image.width, 1, colour);
  Fill(image, 0, image.height - 1, image.width, image.height, colour);
  Fill(image, 0, 0, 1, image.height, colour);
  Fill(image, image.width - 1, 0, image.width, image.height, colour);
}

}  // namespace

BoxSize PageShapeIn(BoxSize box) { return FitInside(210, 297, box); }

RgbImage DocumentIcon(BoxSize box) {
  const BoxSize size = PageShapeIn(box);
  RgbImage icon(size.width, size.height);
  Fill(icon, 0, 0, size.width, size.height, {255, 255, 255});
  Frame(icon, {150, 150, 150});
  const int margin = std::max(2, size.width / 8);
  const int line = std::max(1, size.height / 60);
  // Lines of text in the upper part; the lower part stays free for the page count.
  for (int y = margin; y + line < size.height * 11 / 20; y += 3 * line) {
    const int ragged = ((y / line) % 5 == 4) ? (size.width - 2 * margin) / 3 : 0;
    Fill(icon, margin, y, size.width - margin - ragged, y + line, {190, 190, 190});
  }
  // The band starts three quarters down and is an eighth of the height tall (at least 2 pixels),
  // stopping short of the bottom frame row.
  const int bandTop = size.height * 3 / 4;
  Fill(icon, 1, bandTop, size.width - 1, std::min(size.height - 1, bandTop + std::max(2, size.height / 8)),
       {200, 40, 40});
  return icon;
}

RgbImage CannotShowPicture(BoxSize box) {
  const BoxSize size = PageShapeIn(box);
  RgbImage picture(size.width, size.height);
  Fill(picture, 0, 0, size.width, size.height, {225, 225, 225});
  Frame(picture, {150, 150, 150});
  // A cross from corner to corner of a centred square.
  const int side = std::min(size.width, size.height) / 2;
  const int left = (size.width - side) / 2;
  const int top = (size.height - side) / 2;
  const int thickness = std::max(1, side / 10);
  for (int i = 0; i < side; ++i) {
    // Each diagonal pixel is widened sideways from -thickness/2 to +thickness/2, so an even
    // thickness draws one pixel more.
    for (int t = -thickness / 2; t <= thickness / 2; ++t) {
      Fill(picture, left + i + t, top + i, left + i + t + 1, top + i + 1, {160, 20, 20});
      Fill(picture, left + side - 1 - i + t, top + i, left + side - i + t, top + i + 1, {160, 20, 20});
    }
  }
  return picture;
}

}  // namespace page_thumbnails
