/*
 * Appends each decoded TIFF page to one temporary file as Flate data and records where the page
 * starts and how many compressed bytes it took. The file is created on the first page. A page
 * whose decoding fails is cut off again by truncating back to where it started, so earlier ranges
 * stay valid.
 */
#include "job_pdf/page_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Flate.hh>

namespace job_pdf {

void PageSpool::Open() {
  const std::string folder = folder_.empty() ? "." : folder_;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // ENOENT, ENOTDIR and EACCES mean the folder itself cannot be used and are reported directly;
  // other failures, such as O_TMPFILE being unsupported, try a named file instead.
  if (fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
    // File systems without unnamed files: a named one, unnamed at once.
    std::string name = (std::filesystem::path(folder) / ".job-pdf-pages-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // Unlinked at once, so the data lives only as long as the open descriptor.
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) throw WriteError("cannot make a temporary file in " + folder + ": " + std::strerror(errno));
  file_.emplace(fd, "the temporary file in " + folder);
}

void PageSpool::DropFrom(std::uint64_t offset) {
  if (!file_) return;
  // Nothing of a damaged page stays, and the next page starts where it did.
  if (::ftruncate(file_->Descriptor(), static_cast<off_t>(offset)) != 0 ||
      ::lseek(file_->Descriptor(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw WriteError("cannot truncate " + file_->Name() + ": " + std::strerror(errno));
  }
  end_ = offset;
}

std::optional<PageSpool::Range> PageSpool::Add(const std::function<bool(const TiffFile::RowSink&)>& decode) {
  if (!file_) Open();
  FileSink sink(*file_);
  Pl_Count count("spooled page", &sink);
  Pl_Flate deflate("spooled page", &count, Pl_Flate::a_deflate);
  const bool decoded = decode([&](const unsigned char* bytes, std::size_t size) { deflate.write(bytes, size); });
  if (!decoded) {
    // end_ still holds the offset where this page began, so only its partial bytes go.
    DropFrom(end_);
    return std::nullopt;
  }
  deflate.finish();
  sink.Check();
  // The counter sits after the compressor, so size is the compressed length the PDF stream will
  // hold; a first page of 5000 bytes gets offset 0, and the next one starts at 5000.
  const Range range{end_, static_cast<std::uint64_t>(count.getCount())};
  end_ += range.size;
  return range;
}

}  // namespace job_pdf
