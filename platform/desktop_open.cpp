/*
 * Hands files and folders to the desktop's own programs, each path first made absolute by
 * ArgumentPath. On Windows it uses explorer and ShellExecuteA; elsewhere the freedesktop
 * file-manager call comes first, with xdg-open as the fallback.
 */
#include <filesystem>

#include "platform/launcher.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform {

namespace fs = std::filesystem;

std::string ArgumentPath(const std::string& path) {
  std::error_code error;
  // An empty path stands for the working folder.
  fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error);
  if (error) absolute = fs::path(".") / path;  // still cannot begin with '-'
  return absolute.lexically_normal().string();
}

std::string FileUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Encoding is per byte: a space becomes "%20", and a character of two UTF-8 bytes becomes two
  // escapes.
  for (unsigned char c : ArgumentPath(path)) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // High half then low half: byte 0x20 gives '2' then '0'.
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

#ifdef _WIN32

bool OpenFolder(const std::string& folder) {
  return CurrentLauncher().Start({"explorer", ArgumentPath(folder)});
}

bool ShowFileInFolder(const std::string& file) {
  // "/select," goes as an argument of its own, ahead of the path.
  return CurrentLauncher().Start({"explorer", "/select,", ArgumentPath(file)});
}

bool OpenWithDefaultViewer(const std::string& file) {
  const auto result = ShellExecuteA(nullptr, "open", ArgumentPath(file).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32; lower values are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

#else

bool OpenFolder(const std::string& folder) {
  return CurrentLauncher().Start({"xdg-open", ArgumentPath(folder)});
}

bool ShowFileInFolder(const std::string& file) {
  // The freedesktop file-manager interface selects the file; the URI is percent-encoded,
  // so no quote or backslash can break out of the GVariant text. Bounded so a hung file
  // manager cannot hold the caller.
  const std::vector<std::string> showItems = {
      "gdbus", "call", "--session", "--timeout", "3",
      "--dest", "org.freedesktop.FileManager1",
      "--object-path", "/org/freedesktop/FileManager1",
      "--method", "org.freedesktop.FileManager1.ShowItems",
      "['" + FileUri(file) + "']", ""};
  if (CurrentLauncher().RunAndWait(showItems) == 0) return true;
  // Reached only when the D-Bus call fails or times out; the folder then opens with nothing
  // selected.
  return CurrentLauncher().Start({"xdg-open", fs::path(ArgumentPath(file)).parent_path().string()});
}

bool OpenWithDefaultViewer(const std::string& file) {
  return CurrentLauncher().Start({"xdg-open", ArgumentPath(file)});
}

#endif

}  // namespace platform
