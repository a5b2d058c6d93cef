/*
 * Writes and reads small files whole. WriteWholeFile claims a PartFile beside the target, gives it
 * the target's permission bits, writes it and commits it with Replace. On each early return the
 * PartFile's destructor removes the part file. WriteInPlace empties and writes the target itself,
 * with no part file. ReadWholeFile reads to the end in 64 KiB chunks.
 */
#include "durable_files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "durable_files/part_file.h"

namespace durable_files {

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error,
                    const FileSystemCalls& calls) {
  PartFile part = PartFile::Claim(path, calls);
  if (!part.IsOpen()) {
    error = part.Error();
    return false;
  }
  // A settings file keeps the rights of the one it replaces (a private one stays private).
  struct stat old {};
  // With no file under path yet, stat fails and the part file keeps the mode it was created with.
  // The 07777 mask keeps only the permission, setuid, setgid and sticky bits.
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(part.Descriptor(), old.st_mode & 07777) != 0) {
    error = std::string("cannot set the permissions of ") + part.Path() + ": " + std::strerror(errno);
    return false;
  }
  if (!part.Write(bytes)) {
    error = part.Error();
    return false;
  }
  // Only a durable placement counts: if only the folder's sync fails, the new file already stands
  // under path, but the result is still false.
  const Placement placed = part.Commit(IfTaken::Replace);
  error = placed.error;
  return placed.durable;
}

bool WriteInPlace(const std::string& path, std::string_view bytes, std::string& error,
                  const FileSystemCalls& calls) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size(), path, calls);
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  // A close error only replaces a successful outcome, so the write's own message survives. An
  // EINTR from close is not taken as a failure.
  if (::close(fd) != 0 && errno != EINTR && ok) {
    error = "cannot close " + path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // On a read error `bytes` is left untouched.
  if (ok) bytes = std::move(text);
  return ok;
}

}  // namespace durable_files
