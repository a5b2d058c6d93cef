#include "scanner_api/http_body_file.h"

#include <cerrno>
#include <cstring>

namespace scanner_api {

HttpBodyFile::~HttpBodyFile() { Discard(); }

void HttpBodyFile::Fail(const std::string& what) {
  const int code = errno;
  error_ = what + " " + partPath_ + ": " + (code != 0 ? std::strerror(code) : "unknown error");
}

bool HttpBodyFile::Open(const std::string& path) {
  Discard();
  path_ = path;
  partPath_ = path + ".part";
  return OpenFile();
}

bool HttpBodyFile::OpenAsIs(const std::string& path) {
  Discard();
  path_ = path;
  partPath_ = path;  // renaming a file onto itself leaves it as it is
  return OpenFile();
}

bool HttpBodyFile::OpenFile() {
  error_.clear();
  errno = 0;
  file_ = std::fopen(partPath_.c_str(), "wb");
  if (!file_) {
    Fail("cannot create");
    return false;
  }
  return true;
}

bool HttpBodyFile::Write(std::string_view bytes) {
  if (!file_) return false;
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Fail("cannot write");
    Discard();
    return false;
  }
  return true;
}

bool HttpBodyFile::Commit() {
  if (!file_) return false;
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  if (!flushed) Fail("cannot write");
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (flushed && !closed) Fail("cannot close");
  if (!flushed || !closed) {
    std::remove(partPath_.c_str());
    return false;
  }
  if (partPath_ == path_) return true;  // opened as is: the caller moves it
  errno = 0;
  if (std::rename(partPath_.c_str(), path_.c_str()) != 0) {
    const int code = errno;
    error_ = "cannot rename " + partPath_ + " to " + path_ + ": " + std::strerror(code);
    std::remove(partPath_.c_str());
    return false;
  }
  return true;
}

void HttpBodyFile::Discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(partPath_.c_str());
}

}  // namespace scanner_api
