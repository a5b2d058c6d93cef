/*
 * Writes a file durably by way of a uniquely named ".part" sibling. The part is claimed with
 * O_EXCL and written through the replaceable calls. It is then synced and closed, renamed into
 * place, and its folder synced so the rename itself is stable. PartFile owns the descriptor and
 * the part path. Commit moves both out before placing, and unlinks the part on failure, so Discard
 * and the destructor remove only a part still owned. Failures are kept as a message and an errno,
 * in Placement and on the PartFile.
 */
#include "durable_files/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace durable_files {
namespace {

std::string Because(const std::string& what, const std::string& path, int error) {
  // An error of 0 is reported as EIO, so the message always carries a reason.
  return what + " " + path + ": " + std::strerror(error != 0 ? error : EIO);
}

std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare name such as "a.pkl" has no parent, so "." syncs the current folder.
  return folder.empty() ? "." : folder;
}

// 0, or the errno of what failed.
int SyncPath(const std::string& path, int flags, const FileSystemCalls& calls) {
  // This open goes to the system directly; only the sync passes through calls.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  // Clearing errno lets a sync that fails without setting errno be reported as EIO.
  errno = 0;
  const int synced = calls.Sync(fd, path) == 0 ? 0 : (errno != 0 ? errno : EIO);
  ::close(fd);
  return synced;
}

// The rename and the folder's sync of a complete, synced file.
Placement Place(const std::string& from, const std::string& to, IfTaken ifTaken, const FileSystemCalls& calls) {
  Placement placement;
  int error = 0;
  if (ifTaken == IfTaken::Replace) {
    if (calls.Rename(from, to, false) == 0) placement.path = to;
    else error = errno;
  } else {
    // IfTaken other than Replace tries to first, then NumberedName from k=2, up to 10000 names.
    // Example: "scan.png" taken gives "scan-2.png". Any error other than EEXIST stops the search.
    for (long k = 1; k <= 10000 && placement.path.empty(); ++k) {
      const std::string name = k == 1 ? to : NumberedName(to, k);
      if (calls.Rename(from, name, true) == 0) {
        placement.path = name;
      } else if (errno != EEXIST) {
        error = errno;
        break;
      }
    }
    // All names taken, with no other error, reports EEXIST.
    if (placement.path.empty() && error == 0) error = EEXIST;
  }
  if (placement.path.empty()) {
    ::unlink(from.c_str());
    placement.error = Because("cannot rename to", to, error);
    placement.errorCode = error != 0 ? error : EIO;
    return placement;
  }
  // The new name is stable only once its folder is.
  const std::string folder = FolderOf(placement.path);
  // On failure here the file already sits at its new name: path is set but durable stays false.
  if (const int synced = SyncPath(folder, O_RDONLY | O_DIRECTORY, calls); synced != 0) {
    placement.error = Because("cannot sync the folder", folder, synced);
    placement.errorCode = synced;
    return placement;
  }
  placement.durable = true;
  return placement;
}

}  // namespace

std::string ClaimPartFile(const std::string& finalPath, const FileSystemCalls& calls) {
  // The counter is shared by every call in the process. With the pid it makes names like
  // "a.pkl.1234-1.part".
  static std::atomic<unsigned long long> counter{0};
  const std::string prefix = finalPath + "." + std::to_string(::getpid()) + "-";
  for (int tries = 0; tries < 1000; ++tries) {
    // Taken only by a file a process of the same id left behind: the next number is free.
    const std::string name = prefix + std::to_string(++counter) + ".part";
    // A taken name fails with EEXIST and the loop tries the next number. Any other failure returns
    // "" with errno left for ClaimForPath to read.
    const int fd = calls.Open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool WriteAll(int fd, const void* data, std::size_t size, const std::string& path, const FileSystemCalls& calls) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    errno = 0;
    const ssize_t n = calls.Write(fd, bytes, size, path);
    // EINTR retries the same write. Short writes advance and loop. A write of 0 becomes EIO so the
    // loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

Placement CommitFile(const std::string& from, const std::string& to, IfTaken ifTaken, const FileSystemCalls& calls) {
  // This reopens the closed file read-only so it can be synced by path before placing.
  if (const int synced = SyncPath(from, O_RDONLY, calls); synced != 0) {
    ::unlink(from.c_str());
    Placement failed;
    failed.error = Because("cannot sync", from, synced);
    failed.errorCode = synced;
    return failed;
  }
  return Place(from, to, ifTaken, calls);
}

PartFile PartFile::ClaimForPath(const std::string& finalPath, const FileSystemCalls& calls) {
  PartFile part;
  part.finalPath_ = finalPath;
  part.calls_ = calls;
  // ClaimForPath leaves fd_ at -1, so a later Commit takes the CommitFile branch.
  part.path_ = ClaimPartFile(finalPath, calls);
  if (part.path_.empty()) {
    part.errorCode_ = errno != 0 ? errno : EIO;
    part.error_ = Because("cannot create a part file for", finalPath, part.errorCode_);
  }
  return part;
}

PartFile PartFile::Claim(const std::string& finalPath, const FileSystemCalls& calls) {
  PartFile part = ClaimForPath(finalPath, calls);
  if (!part.Claimed()) return part;
  // Never through a link put in its place since the claim.
  part.fd_ = part.calls_.Open(part.path_, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (part.fd_ < 0) part.Fail("cannot open", errno);
  return part;
}

// The moved-from object gets fd -1 and an empty path, so its destructor removes nothing.
PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, {})),
      finalPath_(std::move(other.finalPath_)),
      error_(std::move(other.error_)),
      errorCode_(other.errorCode_),
      calls_(std::move(other.calls_)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
  if (this != &other) {
    // Discard first drops this object's own part before taking over the other's.
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::exchange(other.path_, {});
    finalPath_ = std::move(other.finalPath_);
    error_ = std::move(other.error_);
    errorCode_ = other.errorCode_;
    calls_ = std::move(other.calls_);
  }
  return *this;
}

PartFile::~PartFile() { Discard(); }

void PartFile::Fail(const std::string& what, int error) {
  errorCode_ = error != 0 ? error : EIO;
  // The message uses path_ before Discard empties it.
  error_ = Because(what, path_, error);
  Discard();
}

bool PartFile::Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

bool PartFile::Write(const void* data, std::size_t size) {
  // After a failure fd_ is -1, so later writes return false and error_ keeps the first failure.
  if (fd_ < 0) return false;
  if (!WriteAll(fd_, data, size, path_, calls_)) {
    Fail("cannot write", errno);
    return false;
  }
  return true;
}

Placement PartFile::Commit(IfTaken ifTaken) {
  Placement placement;
  if (!Claimed()) {
    placement.error = error_.empty() ? "no part file for " + finalPath_ : error_;
    return placement;
  }
  // Emptying path_ first means Discard and the destructor will not unlink a file once it has been
  // renamed into place.
  const std::string from = std::exchange(path_, {});
  if (fd_ >= 0) {
    const int fd = std::exchange(fd_, -1);
    errno = 0;
    int error = calls_.Sync(fd, from) == 0 ? 0 : (errno != 0 ? errno : EIO);
    std::string what = "cannot sync";
    // Some file systems report a failed write-back only here.
    if (::close(fd) != 0 && errno != EINTR && error == 0) {
      error = errno;
      what = "cannot close";
    }
    if (error != 0) {
      ::unlink(from.c_str());
      placement.error = error_ = Because(what, from, error);
      placement.errorCode = errorCode_ = error;
      return placement;
    }
    placement = Place(from, finalPath_, ifTaken, calls_);
  } else {
    placement = CommitFile(from, finalPath_, ifTaken, calls_);
  }
  // The outcome is kept on the object as well as returned.
  error_ = placement.error;
  errorCode_ = placement.errorCode;
  return placement;
}

void PartFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!path_.empty()) ::unlink(std::exchange(path_, {}).c_str());
}

}  // namespace durable_files
