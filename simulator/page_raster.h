#pragma once
// An 8-bit grey page picture: a document with "Page N" written large at the top and
// grey bars standing for lines of text.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class PageRaster {
 public:
  static constexpr int kWidth = 510;   // a letter page at 60 dots per inch
  static constexpr int kHeight = 660;

  PageRaster(int width, int height);
  static PageRaster ForPage(long pageNumber);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }  // rows top to bottom
  std::vector<uint8_t>& Pixels() { return pixels_; }
  uint8_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  void FillRect(int x, int y, int w, int h, uint8_t grey);
  // Draws with a 5x7 dot font, each dot `scale` pixels square; returns the width drawn.
  // Knows the digits, a blank and the letters of "Page".
  int DrawText(const std::string& text, int x, int y, int scale, uint8_t grey);

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace sim
