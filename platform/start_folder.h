#pragma once
// The folder a desktop program works in. Started from a terminal it keeps the folder it was
// started in; started from the desktop menu (whose entries pass MENU_START_OPTION) it works
// in a folder of its own under the user's documents folder, made on first start, so its
// settings file and its pages land where the user finds them.
#include <string>

namespace platform {

// Passed only by the desktop entries' Exec lines.
inline constexpr char MENU_START_OPTION[] = "--menu-start";
// The folder under the documents folder that holds one folder per program.
inline constexpr char SCANS_FOLDER_NAME[] = "Trevalon Scans";

// True when argv[1..] holds MENU_START_OPTION.
bool HasMenuStartOption(int argc, char** argv);
// The same, and every copy of the option is taken out of argv (argc shrinks, argv[argc]
// stays null), so the toolkit never sees it.
bool TakeMenuStartOption(int& argc, char** argv);

// The documents folder from what `xdg-user-dir DOCUMENTS` printed and its exit status:
// the printed path when it is absolute and not the home folder itself (which is how an
// unset documents folder reads), else HOME/Documents.
std::string DocumentsFolderFrom(const std::string& printed, int exitStatus, const std::string& home);

// The user's documents folder (asks xdg-user-dir through the current launcher).
std::string DocumentsFolder();

// DOCUMENTS/"Trevalon Scans"/PROGRAM.
std::string MenuStartFolder(const std::string& documents, const std::string& program);

struct StartFolder {
  bool menuStart = false;  // the menu option was given
  std::string folder;      // the folder the program works in now
  std::string error;       // why the program's own folder could not be entered (empty: it was)
};

// On a menu start makes and enters FOLDER (when it cannot, the program stays where it was
// started and the reason goes to standard error); otherwise changes nothing.
StartFolder EnterFolderOnMenuStart(int& argc, char** argv, const std::string& folder);

// The first call of each program's main: EnterFolderOnMenuStart with PROGRAM's folder
// under the user's documents folder.
StartFolder EnterStartFolder(int& argc, char** argv, const std::string& program);

}  // namespace platform
