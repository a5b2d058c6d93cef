/*
 * CheckedFile turns any failed write on its descriptor into a WriteError that names the file.
 * FileSink is the qpdf pipeline end: it gathers writes into a 64 KiB buffer and passes them to
 * CheckedFile. It keeps the first WriteError instead of throwing it, because the writer finishes
 * pipelines in destructors. Check() throws that error once writing is done.
 */
#include "job_pdf/checked_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "durable_files/part_file.h"

namespace job_pdf {

namespace {

constexpr std::size_t kSinkBuffer = 64 * 1024;

}  // namespace

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), owned_(other.owned_) {
  // Left at -1, the moved-from object's destructor closes nothing.
  other.fd_ = -1;
}

CheckedFile::~CheckedFile() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

void CheckedFile::Fail(const char* what, int error) const {
  throw WriteError(std::string(what) + " " + name_ + ": " + std::strerror(error));
}

void CheckedFile::Write(const unsigned char* data, std::size_t size) {
  if (!durable_files::WriteAll(fd_, data, size, name_)) Fail("cannot write", errno);
}

FileSink::FileSink(CheckedFile& file) : Pipeline("job PDF file", nullptr), file_(file) {
  buffer_.reserve(kSinkBuffer);
}

template <typename Step>
void FileSink::Guarded(Step step) {
  // After the first failure, every later write and flush is dropped.
  if (!failure_.empty()) return;
  try {
    step();
  } catch (const WriteError& e) {
    failure_ = e.what();
  }
}

void FileSink::write(unsigned char const* data, size_t size) {
  Guarded([&] {
    // The buffer is flushed before it would grow past 64 KiB, so bytes reach the file in the order
    // they came. For a 100 KiB chunk, the buffer is written first, then the chunk directly.
    if (buffer_.size() + size > kSinkBuffer) {
      file_.Write(buffer_.data(), buffer_.size());
      buffer_.clear();
    }
    // Page data arrives a whole stream at a time: no point copying it into the buffer first.
    if (size >= kSinkBuffer) {
      file_.Write(data, size);
    } else {
      buffer_.insert(buffer_.end(), data, data + size);
    }
  });
}

void FileSink::finish() {
  Guarded([&] {
    file_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  });
}

void FileSink::Check() const {
  if (!failure_.empty()) throw WriteError(failure_);
}

}  // namespace job_pdf
