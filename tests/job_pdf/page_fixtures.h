#pragma once
// Small page files made in the test: JPEG through libjpeg, TIFF through libtiff, PDF from
// the simulator's page maker.
#include <cstdint>
#include <string>
#include <vector>

namespace job_pdf_test {

struct JpegFixture {
  int width = 64;
  int height = 48;
  int components = 3;
  bool jfif = true;
  int densityUnit = 1;  // 0 aspect only, 1 per inch, 2 per centimetre
  int densityX = 200;
  int densityY = 200;
};
std::string MakeJpeg(const JpegFixture& fixture);

struct TiffFixture {
  std::uint32_t width = 37;  // not a multiple of 8, so 1-bit rows are padded
  std::uint32_t height = 29;
  int bits = 8;
  int samples = 1;
  int photometric = 1;   // PHOTOMETRIC_MINISBLACK
  int compression = 1;   // COMPRESSION_NONE
  std::uint32_t rowsPerStrip = 0;  // 0: one strip
  int fillOrder = 1;
  float xres = 0;  // 0: no resolution tags
  float yres = 0;
  int resolutionUnit = 2;  // RESUNIT_INCH
  int pages = 1;
  std::uint32_t tileSize = 0;  // 0: strips; else square tiles (a multiple of 16)
  bool bottomUp = false;  // rows stored bottom row first, as the orientation tag says
};

// The samples a PDF image of this fixture holds: rows top to bottom, padded to whole bytes,
// 16-bit samples big-endian. Different for every page of a multi-page file.
std::vector<unsigned char> TiffSamples(const TiffFixture& fixture, int page = 0);
// Writes `path` holding those samples (for a palette fixture: indexes into a grey ramp).
void WriteTiff(const std::string& path, const TiffFixture& fixture);

// Spoils the compressed data of the last strip or tile of a Deflate- or LZW-compressed TIFF, so
// that its last band cannot be decoded while everything before it can.
void DamageLastBlock(const std::string& path);

// A TIFF of a few hundred bytes whose one 8-bit grey page claims width x height pixels.
std::string TiffClaiming(std::uint32_t width, std::uint32_t height);

// A one-page PDF showing "Page N".
std::string MakePdf(long pageNumber);

}  // namespace job_pdf_test
