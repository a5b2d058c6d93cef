#pragma once
// Small files written and read whole: settings files and the like.
#include <string>
#include <string_view>

#include "durable_files/file_system_calls.h"

namespace durable_files {

// Makes `bytes` the whole of `path` so that a crash or a full disk never leaves a half-written
// file: a part file claimed beside it is written, synced and renamed over `path`, then the
// folder is synced. The new file keeps the permission bits of the file it replaces. False with
// `error` set when it failed: then `path` is as it was, except when only the folder's sync
// failed (the new file stands under `path` but is not known to be on the disk).
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error,
                    const FileSystemCalls& calls = {});

// Writes `bytes` into what stands under `path` itself, emptied first: for a device or a pipe,
// which a rename would replace and a removal after a failed write would delete. False with
// `error` set when the bytes could not all be written.
bool WriteInPlace(const std::string& path, std::string_view bytes, std::string& error,
                  const FileSystemCalls& calls = {});

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace durable_files
