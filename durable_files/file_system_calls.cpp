/*
 * Sends each call to the replacement stored in FileSystemCalls when one is set, else to the real
 * system call. A real rename with noReplace uses renameat2 with RENAME_NOREPLACE, or a hard link
 * where that flag is unsupported.
 */
#include "durable_files/file_system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace durable_files {
namespace {

int RealRename(const std::string& from, const std::string& to, bool noReplace) {
  // Without noReplace, std::rename replaces an existing target.
  if (!noReplace) return std::rename(from.c_str(), to.c_str());
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL and ENOSYS fall back. EEXIST and other errors return -1 with errno as set.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a hard link fails on a taken name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  ::unlink(from.c_str());
  // The link already holds the new name, so the unlink's result does not change the outcome.
  return 0;
}

}  // namespace

FileSync SystemFileSync() {
  return [](int fd, const std::string&) { return ::fsync(fd); };
}

// An empty std::function counts as unset.
int FileSystemCalls::Sync(int fd, const std::string& path) const { return sync ? sync(fd, path) : ::fsync(fd); }

ssize_t FileSystemCalls::Write(int fd, const void* data, std::size_t size, const std::string& path) const {
  return write ? write(fd, data, size, path) : ::write(fd, data, size);
}

int FileSystemCalls::Rename(const std::string& from, const std::string& to, bool noReplace) const {
  return rename ? rename(from, to, noReplace) : RealRename(from, to, noReplace);
}

int FileSystemCalls::Open(const std::string& path, int flags, mode_t mode) const {
  return open ? open(path, flags, mode) : ::open(path.c_str(), flags, mode);
}

}  // namespace durable_files
