#include "scan_engine/page_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>


namespace scan_engine {
namespace {

bool SyncPath(const std::string& path, int flags, const FileSync& sync) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = sync(fd, path) == 0;
  ::close(fd);
  return synced;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Renames without ever replacing `to`: false with errno EEXIST when it is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on a taken name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

FileSync SystemFileSync() {
  return [](int fd, const std::string&) { return ::fsync(fd); };
}

std::string ClaimPartFile(const std::string& finalPath) {
  static std::atomic<unsigned long long> counter{0};
  const std::string prefix = finalPath + "." + std::to_string(::getpid()) + "-";
  for (int tries = 0; tries < 1000; ++tries) {
    // Taken only by a file a process of the same id left behind: the next number is free.
    const std::string name = prefix + std::to_string(++counter) + ".part";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

void DiscardPartFile(const std::string& partPath) {
  if (!partPath.empty()) ::unlink(partPath.c_str());
}

std::string NumberedName(const std::string& path, long k) {
  const std::filesystem::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(k) + p.extension().string())).string();
}

std::string CommitPageFile(const std::string& from, const std::string& to, bool keepExisting, const FileSync& sync) {
  std::string placed;
  if (SyncPath(from, O_RDONLY, sync)) {
    if (!keepExisting) {
      if (std::rename(from.c_str(), to.c_str()) == 0) placed = to;
    } else {
      for (long k = 1; k <= 10000 && placed.empty(); ++k) {
        const std::string name = k == 1 ? to : NumberedName(to, k);
        if (RenameNoReplace(from, name)) placed = name;
        else if (errno != EEXIST) break;
      }
    }
  }
  if (placed.empty()) {
    std::remove(from.c_str());
    return "";
  }
  // The new name is stable only once its folder is; a page is not saved before that.
  if (!SyncPath(FolderOf(placed), O_RDONLY | O_DIRECTORY, sync)) return "";
  return placed;
}

void PrintDiagnostic(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace scan_engine
