#include "job_pdf/page_stream_provider.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    throw PageReadError(path, "cannot be read");
  }
  // Handed over in one piece: the writer holds each stream once to learn its length, and one
  // write lets it take the size at once instead of growing and copying.
  const size_t size = static_cast<size_t>(st.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) throw PageReadError(path, "cannot be read");
  try {
    pipeline->write(static_cast<const unsigned char*>(mapped), size);
    pipeline->finish();
  } catch (...) {
    ::munmap(mapped, size);
    throw;
  }
  ::munmap(mapped, size);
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
