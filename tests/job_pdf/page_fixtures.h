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
};

// The samples a PDF image of this fixture holds: rows top to bottom, padded to whole bytes,
// 16-bit samples big-endian. Different for every page of a multi-page file.
std::vector<unsigned char> TiffSamples(const TiffFixture& fixture, int page = 0);
// Writes `path` holding those samples (for a palette fixture: indexes into a grey ramp).
void WriteTiff(const std::string& path, const TiffFixture& fixture);

// A one-page PDF showing "Page N".
std::string MakePdf(long pageNumber);

}  // namespace job_pdf_test
