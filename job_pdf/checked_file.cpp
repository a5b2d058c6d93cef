#include "job_pdf/checked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace job_pdf {

namespace {

constexpr std::size_t kSinkBuffer = 64 * 1024;

}  // namespace

CheckedFile CheckedFile::Create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  CheckedFile file(fd, path);
  if (fd < 0) file.Fail("cannot create", errno);
  return file;
}

CheckedFile::CheckedFile(CheckedFile&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
  other.fd_ = -1;
}

CheckedFile::~CheckedFile() {
  if (fd_ >= 0) ::close(fd_);
}

void CheckedFile::Fail(const char* what, int error) const {
  throw WriteError(std::string(what) + " " + name_ + ": " + std::strerror(error));
}

void CheckedFile::Write(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot write", errno);
    if (n == 0) Fail("cannot write", EIO);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void CheckedFile::Sync() {
  if (::fsync(fd_) != 0) Fail("cannot sync", errno);
}

void CheckedFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  // Some file systems report a failed write-back only here.
  if (::close(fd) != 0 && errno != EINTR) Fail("cannot close", errno);
}

FileSink::FileSink(CheckedFile& file) : Pipeline("job PDF file", nullptr), file_(file) {
  buffer_.reserve(kSinkBuffer);
}

template <typename Step>
void FileSink::Guarded(Step step) {
  if (!failure_.empty()) return;
  try {
    step();
  } catch (const WriteError& e) {
    failure_ = e.what();
  }
}

void FileSink::write(unsigned char const* data, size_t size) {
  Guarded([&] {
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

bool RenameDurably(const std::string& from, const std::string& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    error = "cannot rename to " + to + ": " + std::strerror(errno);
    return false;
  }
  std::string folder = std::filesystem::path(to).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    // The file is complete under its name by now; a folder that cannot be synced only leaves the
    // new name at risk from a crash, which is no reason to take the file away again.
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

}  // namespace job_pdf
