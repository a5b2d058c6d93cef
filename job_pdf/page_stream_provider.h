#pragma once
// Image stream data read only when the PDF writer asks for it, so the document never holds
// more than the page being written.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

namespace job_pdf {

// Thrown while writing when a page file no longer reads as it did; names the file.
class PageReadError : public std::runtime_error {
 public:
  PageReadError(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason) {}
};

class PageStreamProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  // The stream `og` is the file's bytes as they are (a JPEG page).
  void AddFile(QPDFObjGen og, const std::string& path);
  // The stream `og` is `size` bytes at `offset` of the open file `fd` (a spooled TIFF page);
  // the descriptor stays open for as long as the document is written.
  void AddPart(QPDFObjGen og, int fd, std::uint64_t offset, std::uint64_t size, const std::string& name);

  void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override;

 private:
  struct Source {
    std::string name;
    int fd = -1;  // -1: open `name` and take all of it
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };

  std::map<QPDFObjGen, Source> sources_;
};

}  // namespace job_pdf
