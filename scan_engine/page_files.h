#pragma once
// How a downloaded body becomes a page file that survives a crash or a power cut: written under
// a part name that no other writer (thread or process) can share, checked, flushed to stable
// storage, renamed onto its final name, and the folder flushed too. Also the engine's diagnostic
// lines.
#include <cstdint>
#include <functional>
#include <string>

namespace scan_engine {

// Flushes one open file or folder to stable storage; 0 on success, as fsync. Tests replace it to
// watch the order of the syncs against the requests.
using FileSync = std::function<int(int fd, const std::string& path)>;
FileSync SystemFileSync();

// Creates NAME.PID-K.part exclusively in NAME's folder, K counting up within the process: no
// other thread or process ever writes or removes it. Returns its path, or "" (errno kept) when
// no part file can be made there.
std::string ClaimPartFile(const std::string& finalPath);
// Removes a claimed part file if it is still there; nothing for "".
void DiscardPartFile(const std::string& partPath);

// Syncs the complete file `from`, renames it onto `to` and syncs the folder. With
// `keepExisting`, a file already under `to` is never replaced: the first free name of
// NAME-2.EXT, NAME-3.EXT ... is taken instead. Returns the name the file now has; "" on
// failure: when the sync or the rename failed, `from` is removed and nothing under any final
// name has changed; when only the folder's sync failed, the file stands under its new name but
// is not known to be on the disk, so the page does not count as saved.
std::string CommitPageFile(const std::string& from, const std::string& to, bool keepExisting, const FileSync& sync);

// NAME.EXT with "-K" before the extension (K from 2).
std::string NumberedName(const std::string& path, long k);

// One line on standard output in a single write, so lines from several threads never mix.
void PrintDiagnostic(const std::string& line);

}  // namespace scan_engine
