/*
 * Streams a reply body into a caller-chosen path. Open creates or empties the file, Write appends
 * all the given bytes, Finish closes it and leaves it in place, and Discard closes it and unlinks
 * it. An fd_ of -1 marks that no file is open, so Write and Finish after a failure or after Finish
 * return false, and the destructor removes only a file still open. Fail records a message and an
 * errno for Error and ErrorCode.
 */
#include "scanner_api/http_body_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "durable_files/part_file.h"

namespace scanner_api {

HttpBodyFile::~HttpBodyFile() { Discard(); }

// A failure reported with errno 0 is stored as EIO, so ErrorCode is nonzero after any failure.
void HttpBodyFile::Fail(const std::string& what, int code) {
  errorCode_ = code != 0 ? code : EIO;
  error_ = what + " " + path_ + ": " + (code != 0 ? std::strerror(code) : "unknown error");
}

bool HttpBodyFile::Open(const std::string& path, const durable_files::FileSystemCalls& calls) {
  // Discarding first means reopening the same object closes and removes any earlier unfinished
  // file instead of leaking its descriptor.
  Discard();
  error_.clear();
  errorCode_ = 0;
  path_ = path;
  calls_ = calls;
  // A second try of a request refills the same claimed file; never through a link put in its place.
  fd_ = calls_.Open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) {
    Fail("cannot create", errno);
    return false;
  }
  return true;
}

bool HttpBodyFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (!durable_files::WriteAll(fd_, bytes.data(), bytes.size(), path_, calls_)) {
    // Fail reads errno before Discard's close and unlink can overwrite it.
    Fail("cannot write", errno);
    Discard();
    return false;
  }
  return true;
}

bool HttpBodyFile::Finish() {
  if (fd_ < 0) return false;
  // The descriptor is cleared before closing, so the destructor's Discard leaves a finished file
  // in place.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    Fail("cannot close", errno);
    ::unlink(path_.c_str());
    return false;
  }
  return true;
}

void HttpBodyFile::Discard() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  ::unlink(path_.c_str());
}

}  // namespace scanner_api
