#pragma once
// Page files for recognition tests, in a fresh temporary folder: the simulator's text pages as
// JPEG or TIFF, multi-page TIFFs, and whatever bytes a test needs.
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/page_raster.h"

namespace text_recognition_test {

class PageFolder {
 public:
  PageFolder();
  ~PageFolder();
  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` as `name` in the folder; the file's path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The simulator's text page `page` at `dpi` as it serves it ("jpeg", "tiff" or "pdf").
  std::string WriteTextPage(const std::string& name, const std::string& format, long page, int dpi) const;
  // One TIFF holding `pages` in order, uncompressed 8-bit grey at `dpi`.
  std::string WriteTiff(const std::string& name, const std::vector<sim::PageRaster>& pages, int dpi) const;

 private:
  std::filesystem::path path_;
};

sim::PageRaster TextPage(long page, int dpi);

// The words of `lines`, in order.
std::vector<std::string> WordsOf(const std::vector<std::string>& lines);

}  // namespace text_recognition_test
