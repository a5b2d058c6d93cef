/*
 * Keeps one temporary folder per object, made on demand. Path makes it with mkdtemp on the first
 * call and caches its name. WriteFile goes through Path, so writing a file also makes the folder.
 * Remove deletes the whole tree and clears the cached name, so a later Path call makes a fresh
 * folder.
 */
#include "capform/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "durable_files/whole_file.h"

namespace capform {

namespace fs = std::filesystem;

TempFolder::~TempFolder() { Remove(); }

const std::string& TempFolder::Path() {
  if (path_.empty()) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "capform-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // When mkdtemp fails, path_ stays empty, so the next call tries again instead of remembering
    // the failure.
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  return path_;
}

std::string TempFolder::WriteFile(const std::string& fileName, const std::string& bytes) {
  const std::string& folder = Path();
  if (folder.empty()) return "";
  const std::string full = (fs::path(folder) / fileName).string();
  // Whole or not at all: the viewer never opens a picture cut short by a full disk.
  std::string error;
  return durable_files::WriteWholeFile(full, bytes, error) ? full : "";
}

void TempFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  path_.clear();
}

TempFolder& TempFolder::ForProcess() {
  static TempFolder folder;
  return folder;
}

}  // namespace capform
