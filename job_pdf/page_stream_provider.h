#pragma once
// Image stream data read from the page files only when the PDF writer asks for it, so the
// document never holds more than the page being written.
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
  // The stream `og` is the JPEG file's bytes as they are.
  void AddJpegFile(QPDFObjGen og, const std::string& path);
  // The stream `og` is page `page` of a TIFF file, decoded and Flate-compressed.
  void AddTiffPage(QPDFObjGen og, const std::string& path, int page);

  void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override;

 private:
  struct Source {
    std::string path;
    int tiffPage = -1;  // -1: a JPEG file
  };
  void CopyFile(const std::string& path, Pipeline* pipeline);
  void DeflateTiffPage(const Source& source, Pipeline* pipeline);

  std::map<QPDFObjGen, Source> sources_;
};

}  // namespace job_pdf
