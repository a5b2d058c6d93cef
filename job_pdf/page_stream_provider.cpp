/*
 * Supplies page stream bytes when the PDF writer asks for them. Each stream object is registered
 * with either a whole file by path or a byte range of an open descriptor, and registering an
 * object again replaces its source. provideStreamData memory-maps the data and passes it to the
 * writer's pipeline in one write. Files by path are opened only then and closed on every path out.
 */
#include "job_pdf/page_stream_provider.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pipeline.hh>

namespace job_pdf {

namespace {

// Hands `size` bytes at `offset` of `fd` to the pipeline in one piece: the writer holds each
// stream whole to learn its length, and one write lets it take the size at once instead of
// growing and copying.
void PassOn(int fd, std::uint64_t offset, std::uint64_t size, const std::string& name, Pipeline* pipeline) {
  const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // mmap needs a page-aligned offset: offset 10000 with 4096-byte pages maps from 8192 and skips
  // 1808 bytes.
  const std::uint64_t start = offset - offset % pageSize;
  // The mapping also covers the skipped lead bytes before the wanted data.
  const std::size_t length = static_cast<std::size_t>(size + (offset - start));
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) throw PageReadError(name, "cannot be read");
  try {
    pipeline->write(static_cast<const unsigned char*>(mapped) + (offset - start), static_cast<std::size_t>(size));
    pipeline->finish();
  } catch (...) {
    ::munmap(mapped, length);
    throw;
  }
  ::munmap(mapped, length);
}

}  // namespace

// fd -1 marks a path source, opened only when the writer asks for its data.
void PageStreamProvider::AddFile(QPDFObjGen og, const std::string& path) { sources_[og] = Source{path, -1, 0, 0}; }

void PageStreamProvider::AddPart(QPDFObjGen og, int fd, std::uint64_t offset, std::uint64_t size,
                                 const std::string& name) {
  sources_[og] = Source{name, fd, offset, size};
}

void PageStreamProvider::provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) {
  const auto found = sources_.find(og);
  if (found == sources_.end()) throw std::logic_error("no page data for this stream");
  const Source& source = found->second;
  if (source.fd >= 0) {
    // A zero-length mapping is not allowed, so an empty range just finishes the pipeline.
    if (source.size == 0) {
      pipeline->finish();
      return;
    }
    PassOn(source.fd, source.offset, source.size, source.name, pipeline);
    return;
  }
  const int fd = ::open(source.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PageReadError(source.name, "cannot be opened");
  struct stat st {};
  // An empty or unreadable file is refused here, before anything is mapped.
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    throw PageReadError(source.name, "cannot be read");
  }
  try {
    PassOn(fd, 0, static_cast<std::uint64_t>(st.st_size), source.name, pipeline);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

}  // namespace job_pdf
