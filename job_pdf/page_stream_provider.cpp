#include "job_pdf/page_stream_provider.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include <qpdf/Pl_Flate.hh>

#include "job_pdf/tiff_file.h"

namespace job_pdf {

void PageStreamProvider::AddJpegFile(QPDFObjGen og, const std::string& path) { sources_[og] = Source{path, -1}; }

void PageStreamProvider::AddTiffPage(QPDFObjGen og, const std::string& path, int page) {
  sources_[og] = Source{path, page};
}

void PageStreamProvider::provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) {
  const auto found = sources_.find(og);
  if (found == sources_.end()) throw std::logic_error("no page file for this stream");
  if (found->second.tiffPage < 0) {
    CopyFile(found->second.path, pipeline);
  } else {
    DeflateTiffPage(found->second, pipeline);
  }
}

void PageStreamProvider::CopyFile(const std::string& path, Pipeline* pipeline) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PageReadError(path, "cannot be opened");
  std::vector<unsigned char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      ::close(fd);
      throw PageReadError(path, "read failed");
    }
    if (n == 0) break;
    pipeline->write(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  pipeline->finish();
}

void PageStreamProvider::DeflateTiffPage(const Source& source, Pipeline* pipeline) {
  std::string error;
  const auto tiff = TiffFile::Open(source.path, error);
  if (!tiff) throw PageReadError(source.path, error);
  Pl_Flate deflate("tiff page", pipeline, Pl_Flate::a_deflate);
  const bool ok = tiff->Decode(
      source.tiffPage, [&](const unsigned char* bytes, std::size_t size) { deflate.write(bytes, size); }, error);
  if (!ok) throw PageReadError(source.path, error);
  deflate.finish();
}

}  // namespace job_pdf
