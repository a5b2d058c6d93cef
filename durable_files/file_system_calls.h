#pragma once
// The file system calls the files room makes. Each one can be replaced, so that a test can watch
// the order of the syncs or make a write, a rename or a sync fail as a full, read-only or
// vanished disk would; an empty member is the real call.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace durable_files {

// Flushes one open file or folder to stable storage; 0 on success, as fsync.
using FileSync = std::function<int(int fd, const std::string& path)>;
// Writes some of the bytes, as write(2): the count written, or -1 with errno.
using FileWrite = std::function<ssize_t(int fd, const void* data, std::size_t size, const std::string& path)>;
// Renames `from` onto `to`; with `noReplace` an existing `to` is never replaced (-1, EEXIST).
// 0 on success, else -1 with errno.
using FileRename = std::function<int(const std::string& from, const std::string& to, bool noReplace)>;
// Opens a file, as open(2) with a mode: the descriptor, or -1 with errno. A part file is claimed
// and a streamed body's file opened through it, so a test can refuse them as a read-only or
// vanished folder would.
using FileOpen = std::function<int(const std::string& path, int flags, mode_t mode)>;

struct FileSystemCalls {
  FileSync sync;
  FileWrite write;
  FileRename rename;
  FileOpen open;

  // Each call, the real one where a member is empty.
  int Sync(int fd, const std::string& path) const;
  ssize_t Write(int fd, const void* data, std::size_t size, const std::string& path) const;
  int Rename(const std::string& from, const std::string& to, bool noReplace) const;
  int Open(const std::string& path, int flags, mode_t mode = 0) const;
};

// fsync(2), as the real sync.
FileSync SystemFileSync();

}  // namespace durable_files
