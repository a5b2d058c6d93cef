#pragma once
// Part files left behind by a process that ended before it could commit or discard them (a
// crash, kill -9, a power cut). Only names of the files room's own form (NAME.PID-K.part) are
// looked at, and only those whose process no longer runs are removed.
#include <string>
#include <vector>

namespace durable_files {

// Whether `name` (a file name, no folder) has the form NAME.PID-K.part; `pid` is set when so.
bool IsPartFileName(const std::string& name, long& pid);

// Removes the part files in `folder` (not below it) whose process is gone; a part file of a
// running process (this one included) or anything that is not a regular file stays. Returns
// the paths removed.
std::vector<std::string> RemoveStalePartFiles(const std::string& folder);

}  // namespace durable_files
