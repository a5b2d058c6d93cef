#pragma once
// Small page files with known colours, made in the test: JPEG through TurboJPEG, TIFF through
// libtiff. Each picture is split down the middle: one colour on the left, another on the right.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "page_thumbnails/rgb_image.h"
#include "tests/test_support/temp_folder.h"

namespace thumbnails_test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct TempFolder : test_support::TempFolder {
  TempFolder() : test_support::TempFolder("thumbnails-test") {}
};

enum class JpegKind { Baseline, Progressive, Grey, Cmyk };

// width x height; `left` in the left half, `right` in the right half. For CMYK the colours are
// those a viewer shows: the samples are written inverted, under Adobe's marker, as Adobe does.
std::string MakeJpeg(JpegKind kind, int width, int height, Rgb left, Rgb right);

struct TiffPage {
  int width = 64;
  int height = 48;
  int bits = 8;
  int samples = 1;          // 1 grey or black-and-white, 3 RGB
  int photometric = 1;      // PHOTOMETRIC_MINISBLACK
  int compression = 1;      // COMPRESSION_NONE
  int rowsPerStrip = 0;     // 0: one strip
  bool reduced = false;     // a reduced-resolution copy of the page before it
  Rgb left, right;          // grey files take the red value; 1-bit ones black below 128
  std::optional<Rgb> lowerHalf;  // when set, the lower half of the page in this colour
  bool bottomUp = false;    // rows stored bottom row first, as the orientation tag says
};
// One file holding the pages in order (a reduced copy belongs to the page before it).
void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages);

// Mean colour of the columns [x0, x1) of a picture, all rows.
Rgb MeanOf(const page_thumbnails::RgbImage& image, int x0, int x1);

}  // namespace thumbnails_test
