/*
 * Decides and enters the working folder at startup. EnterStartFolder checks for the menu option
 * without touching argv and asks for the documents folder only on a menu start.
 * EnterFolderOnMenuStart then removes the option, makes and enters the folder, and reports the
 * folder actually in effect. DocumentsFolderFrom takes the lookup's output as plain values, apart
 * from the lookup itself.
 */
#include "platform/start_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/launcher.h"

#ifdef _WIN32
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {

namespace fs = std::filesystem;

bool HasMenuStartOption(int argc, char** argv) {
  // Starts at 1 because argv[0] is the program.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], MENU_START_OPTION) == 0) return true;
  }
  return false;
}

bool TakeMenuStartOption(int& argc, char** argv) {
  bool found = false;
  // Compacts argv in place: "prog --menu-start a --menu-start b" becomes "prog a b" with argc 3.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], MENU_START_OPTION) == 0) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  // With argc 0 nothing is written, because argv may have no slot to write into.
  if (argc > 0) {
    argc = kept;
    argv[argc] = nullptr;
  }
  return found;
}

std::string DocumentsFolderFrom(const std::string& printed, int exitStatus, const std::string& home) {
  std::string path = printed;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  const fs::path candidate(path);
  // "/home/u/" and "/home/u" are the same folder.
  const auto folderForm = [](const fs::path& p) { return (p / "").lexically_normal(); };
  // The tool printing the home folder itself counts as no documents folder, so it falls back like
  // a failed run.
  const bool usable = exitStatus == 0 && candidate.is_absolute() &&
                      folderForm(candidate) != folderForm(home) && path.find('\n') == std::string::npos;
  if (usable) return path;
  return (fs::path(home) / "Documents").string();
}

namespace {

std::string HomeFolder() {
#ifdef _WIN32
  const char* profile = std::getenv("USERPROFILE");
  return profile ? profile : "";
#else
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, and the password database is asked instead.
  if (home && *home) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
#endif
}

}  // namespace

std::string DocumentsFolder() {
#ifdef _WIN32
  PWSTR known = nullptr;
  std::string folder;
  // The buffer is freed whatever the outcome, as the call requires.
  if (SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known) == S_OK) folder = fs::path(known).string();
  CoTaskMemFree(known);
  // An empty text with status 1 is never usable, so this always gives the profile folder plus
  // "Documents".
  return folder.empty() ? DocumentsFolderFrom("", 1, HomeFolder()) : folder;
#else
  std::string printed;
  // A tool that cannot start gives status -1, which leads to the HOME/Documents fallback.
  const int status = CurrentLauncher().RunAndRead({"xdg-user-dir", "DOCUMENTS"}, printed);
  return DocumentsFolderFrom(printed, status, HomeFolder());
#endif
}

std::string MenuStartFolder(const std::string& documents, const std::string& program) {
  return (fs::path(documents) / SCANS_FOLDER_NAME / program).string();
}

StartFolder EnterFolderOnMenuStart(int& argc, char** argv, const std::string& folder) {
  StartFolder result;
  result.menuStart = TakeMenuStartOption(argc, argv);
  std::error_code error;
  if (result.menuStart) {
    // Succeeds with no error when the folder already exists.
    fs::create_directories(folder, error);
    if (!error) fs::current_path(folder, error);
    if (error) {
      result.error = "cannot work in \"" + folder + "\": " + error.message();
      std::fprintf(stderr, "%s\n", result.error.c_str());
    }
  }
  // Read back from the process, so after a failed entry this is the folder the program started in;
  // it is empty if even that read fails.
  result.folder = fs::current_path(error).string();
  return result;
}

StartFolder EnterStartFolder(int& argc, char** argv, const std::string& program) {
  // Only a menu start asks where the documents folder is.
  const std::string folder =
      HasMenuStartOption(argc, argv) ? MenuStartFolder(DocumentsFolder(), program) : std::string();
  // Also runs without the option: the folder is then empty and unused, and only the current folder
  // is reported.
  return EnterFolderOnMenuStart(argc, argv, folder);
}

}  // namespace platform
