#pragma once
// How a file comes to stand complete under its name and survive a crash or a power cut: written
// under a part name that no other writer (thread or process) can share, flushed to stable
// storage, renamed onto its final name (replacing what is there, or keeping it and taking the
// next free name) and the folder flushed too.
#include <cstddef>
#include <string>
#include <string_view>

#include "durable_files/file_system_calls.h"

namespace durable_files {

// Creates NAME.PID-K.part exclusively in NAME's folder, K counting up within the process: no
// other thread or process ever writes or removes it. Returns its path, or "" (errno kept) when
// no part file can be made there.
std::string ClaimPartFile(const std::string& finalPath, const FileSystemCalls& calls = {});
// Removes a claimed part file if it is still there; nothing for "".
void DiscardPartFile(const std::string& partPath);

// NAME.EXT with "-K" before the extension (K from 2).
std::string NumberedName(const std::string& path, long k);

// Writes all of `size` bytes, again after an interrupted or short write. False with errno set
// (EIO for a write that wrote nothing) when the bytes could not all be written.
bool WriteAll(int fd, const void* data, std::size_t size, const std::string& path, const FileSystemCalls& calls = {});

// What to do when a file already stands under the final name.
enum class IfTaken {
  Replace,       // the new file takes its place
  KeepExisting,  // it stays; the first free name of NAME-2.EXT, NAME-3.EXT ... is taken instead
};

struct Placement {
  // The name the file now has; "" when the sync or the rename failed: then the part file is
  // removed and nothing under any final name has changed.
  std::string path;
  // The file stands under `path` and is known to be on the disk. False with a `path` when only
  // the folder's sync failed: the file is under its new name but would not survive a crash, so a
  // page does not count as saved.
  bool durable = false;
  std::string error;  // what failed, naming the file; "" when durable
  int errorCode = 0;  // the errno of what failed (ENOSPC, EROFS ...); 0 when durable
};

// Syncs the complete file `from`, renames it onto `to` as `ifTaken` says and syncs the folder.
Placement CommitFile(const std::string& from, const std::string& to, IfTaken ifTaken,
                     const FileSystemCalls& calls = {});

// A claimed part file, owned: removed again on destruction unless committed.
class PartFile {
 public:
  PartFile() = default;
  // Claims the part file beside `finalPath` and keeps it open for writing; IsOpen() false and
  // Error() say why when no part file can be made.
  static PartFile Claim(const std::string& finalPath, const FileSystemCalls& calls = {});
  // Claims it for another writer that fills it by its path (a transfer streamed into it); the
  // commit then syncs it by its path.
  static PartFile ClaimForPath(const std::string& finalPath, const FileSystemCalls& calls = {});

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  bool Claimed() const { return !path_.empty(); }  // held and neither committed nor discarded
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  const std::string& FinalPath() const { return finalPath_; }
  const std::string& Error() const { return error_; }
  int ErrorCode() const { return errorCode_; }  // the errno of what failed; 0 when nothing did

  // False when the bytes could not all be written: the part file is then discarded.
  bool Write(std::string_view bytes);
  bool Write(const void* data, std::size_t size);
  // Syncs, closes and renames the part file onto the final name, then syncs the folder. The
  // part file is no longer held afterwards, whatever the outcome.
  Placement Commit(IfTaken ifTaken);
  // Closes and removes the part file.
  void Discard();

 private:
  void Fail(const std::string& what, int error);

  int fd_ = -1;
  std::string path_;
  std::string finalPath_;
  std::string error_;
  int errorCode_ = 0;
  FileSystemCalls calls_;
};

}  // namespace durable_files
