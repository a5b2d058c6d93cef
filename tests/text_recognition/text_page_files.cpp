/*
 * Implements the recognition-test page helpers. PageFolder makes a folder under the system
 * temporary folder, named with a random number, writes files into it, and removes it with all its
 * contents when destroyed. Text pages come from the simulator's renderer with content of kind
 * "text". They are either encoded by MakePageImage or kept as raw rasters, which WriteTiff stores
 * through libtiff, one directory per page. WordsOf splits lines on whitespace.
 */
#include "tests/text_recognition/text_page_files.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <tiffio.h>

#include "simulator/page_image.h"
#include "simulator/text_page_raster.h"

namespace text_recognition_test {

namespace {

sim::PageContent Text() {
  sim::PageContent content;
  content.kind = "text";
  return content;
}

}  // namespace

PageFolder::PageFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("text-recognition-test-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

PageFolder::~PageFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string PageFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = (path_ / name).string();
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete when its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string PageFolder::WriteTextPage(const std::string& name, const std::string& format, long page, int dpi) const {
  return Write(name, sim::MakePageImage(format, page, 0, Text(), dpi)->Bytes());
}

std::string PageFolder::WriteTiff(const std::string& name, const std::vector<sim::PageRaster>& pages, int dpi) const {
  const std::string path = (path_ / name).string();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path);
  for (const sim::PageRaster& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.Width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.Height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // One strip holds the whole page.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.Height());
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (int y = 0; y < page.Height(); ++y)
      TIFFWriteScanline(tiff, const_cast<uint8_t*>(page.Pixels().data() + static_cast<size_t>(y) * page.Width()), y);
    // Finishes this page's directory so the next pass starts a new page; the fields are therefore
    // set again for each page.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return path;
}

sim::PageRaster TextPage(long page, int dpi) { return sim::RenderTextPage(page, dpi, Text()); }

std::vector<std::string> WordsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    // operator>> skips any run of whitespace, so blank lines add no words.
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

}  // namespace text_recognition_test
