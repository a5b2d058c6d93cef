/*
 * Makes the output folder and its parents, then proves the folder writable by creating, writing,
 * closing and removing a probe file. It returns "" on success, or the first reason found.
 */
#include "trevalon_scan/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace trevalon_scan {

std::string MakeWritableFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  // A path that exists but is not a folder is rejected before anything is created.
  if (fs::exists(status) && !fs::is_directory(status)) return "is not a folder";
  fs::create_directories(folder, ec);
  if (ec) return "cannot make the folder: " + ec.message();
  if (!fs::is_directory(folder, ec)) return "is not a folder";

  // A name no page pattern makes, created exclusively so that nothing already there is touched.
  static std::atomic<unsigned> trial{0};
  // The process id and a per-process counter give each call and each concurrent process its own
  // probe name. O_EXCL makes open fail on an existing file instead of writing into it.
  const std::string probe = (fs::path(folder) / (".trevalon-scan-write-test-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(trial++)))
                                .string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("cannot write in the folder: ") + std::strerror(errno);
  const char byte = '\n';
  const bool written = ::write(fd, &byte, 1) == 1;
  // errno is saved right after each call, because the calls that follow may change it.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  const int closeErrno = errno;
  // Removal is tried even after a failed write or close, so the probe is left only when unlink
  // itself fails. The write error is reported first, then the close error, then the removal error.
  const bool removed = ::unlink(probe.c_str()) == 0;
  if (!written) return std::string("cannot write in the folder: ") + std::strerror(writeErrno);
  if (!closed) return std::string("cannot write in the folder: ") + std::strerror(closeErrno);
  if (!removed) return "cannot remove a file from the folder (" + probe + " is left behind)";
  return "";
}

}  // namespace trevalon_scan
