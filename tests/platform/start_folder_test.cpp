// The start folder: the menu option, the documents folder (from a fake and from the real
// xdg-user-dir), and entering the program's folder on a menu start only.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "platform/start_folder.h"

namespace {

namespace fs = std::filesystem;

// An argv the helpers may rewrite, built from texts.
struct Args {
  // The strings live in texts and pointers points into them, ending in nullptr like a real argv,
  // so texts must not grow after this. argc starts at the word count and the helpers may lower it.
  explicit Args(std::vector<std::string> words) : texts(std::move(words)) {
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(texts.size());
  }
  // The first argc entries: what the helper left in place after rewriting the argv.
  std::vector<std::string> Left() const { return {pointers.begin(), pointers.begin() + argc}; }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  int argc;
};

TEST(MenuStartOption, IsTakenOutWhereverItStands) {
  struct Case { std::vector<std::string> argv; bool menu; std::vector<std::string> left; };
  // Every exact "--menu-start" after argv[0] is removed, repeats included; near misses such as
  // "--menu-starts" stay. argv[0] is never checked.
  const Case cases[] = {
      {{"Capform"}, false, {"Capform"}},
      {{"Capform", "--menu-start"}, true, {"Capform"}},
      {{"Capform", "--menu-start", "--x", "--menu-start"}, true, {"Capform", "--x"}},
      {{"Capform", "--menu-starts", "menu-start"}, false, {"Capform", "--menu-starts", "menu-start"}},
      {{"--menu-start"}, false, {"--menu-start"}},  // argv[0] is the program, never an option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    Args args(c.argv);
    EXPECT_EQ(platform::HasMenuStartOption(args.argc, args.pointers.data()), c.menu);
    // Has runs first on the same argv and Take still finds the option, so Has leaves argv
    // unchanged; only Take removes it.
    EXPECT_EQ(platform::TakeMenuStartOption(args.argc, args.pointers.data()), c.menu);
    EXPECT_EQ(args.Left(), c.left);
    // After removal, the entry at the new argc is still nullptr, so the shortened argv stays
    // terminated.
    EXPECT_EQ(args.pointers[args.argc], nullptr);
  }
}

TEST(DocumentsFolder, FromWhatXdgUserDirPrinted) {
  struct Case { std::string printed; int status; std::string folder; };
  // Only a single line that is absolute, other than the home folder itself (with or without a
  // trailing slash) and printed with status 0 is used, newline trimmed. Otherwise the answer is
  // home + "/Documents", as for the empty line, a relative name, status 1, -1 and two lines.
  const Case cases[] = {
      {"/home/ann/Dokumente\n", 0, "/home/ann/Dokumente"},
      {"/home/ann/My Papers", 0, "/home/ann/My Papers"},
      {"/home/ann\n", 0, "/home/ann/Documents"},  // unset: xdg-user-dir prints the home folder
      {"/home/ann/\n", 0, "/home/ann/Documents"},
      {"\n", 0, "/home/ann/Documents"},
      {"Documents\n", 0, "/home/ann/Documents"},  // relative: not a usable answer
      {"/home/ann/Docs\n", 1, "/home/ann/Documents"},
      {"", -1, "/home/ann/Documents"},  // xdg-user-dir not installed
      {"/a\n/b\n", 0, "/home/ann/Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(platform::DocumentsFolderFrom(c.printed, c.status, "/home/ann"), c.folder);
  }
  // The start folder is the documents folder, then a fixed scans subfolder, then the program name.
  EXPECT_EQ(platform::MenuStartFolder("/home/ann/Dokumente", "Onetap"), "/home/ann/Dokumente/Trevalon Scans/Onetap");
}

// A temporary folder to work in; the working folder and the environment are put back after.
class StartFolderTest : public ::testing::Test {
 protected:
  // root_ is named after the test so tests never share a folder. For HOME and XDG_CONFIG_HOME, an
  // unset variable is saved as nullopt so TearDown unsets it rather than setting it empty.
  void SetUp() override {
    before_ = fs::current_path();
    root_ = fs::path(::testing::TempDir()) /
            ("start-folder-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  void TearDown() override {
    // The working folder is restored before root_ is removed, since a test may have entered root_
    // or a folder inside it.
    fs::current_path(before_);
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    platform::SetLauncherForTests(nullptr);
    fs::remove_all(root_);
  }
  fs::path before_;
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StartFolderTest, RealXdgUserDirIsAsked) {
  setenv("HOME", root_.c_str(), 1);
  // The real xdg-user-dir reads user-dirs.dirs under XDG_CONFIG_HOME, so both variables point into
  // root_.
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  // No user-dirs.dirs: the documents folder is not set, so HOME/Documents.
  EXPECT_EQ(platform::DocumentsFolder(), (root_ / "Documents").string());

  fs::create_directories(root_ / "config");
  // The documents entry is given relative to $HOME, which xdg-user-dir expands from the HOME set
  // above; the space checks that the name is kept whole.
  std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Meine Dokumente\"\n";
  EXPECT_EQ(platform::DocumentsFolder(), (root_ / "Meine Dokumente").string());
}

TEST_F(StartFolderTest, MenuStartMakesAndEntersTheFolderTerminalStartStays) {
  fs::current_path(root_);
  const fs::path folder = root_ / "Docs" / "Trevalon Scans" / "Capform";

  Args terminal({"Capform"});
  // Without the option, the working folder is not changed, the result names the current folder and
  // the target is not created.
  auto result = platform::EnterFolderOnMenuStart(terminal.argc, terminal.pointers.data(), folder.string());
  EXPECT_FALSE(result.menuStart);
  EXPECT_EQ(fs::current_path(), root_);
  EXPECT_EQ(result.folder, root_.string());
  EXPECT_FALSE(fs::exists(folder));

  for (int start = 1; start <= 2; ++start) {  // made on the first start, entered on both
    SCOPED_TRACE(start);
    // The start is reset to root_ on each round, so that entering the folder is seen on the second
    // start too.
    fs::current_path(root_);
    Args menu({"Capform", "--menu-start"});
    result = platform::EnterFolderOnMenuStart(menu.argc, menu.pointers.data(), folder.string());
    EXPECT_TRUE(result.menuStart);
    // An empty error means the folder was made and entered; the option is removed from argv as in
    // every case.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(result.folder, folder.string());
    EXPECT_EQ(menu.Left(), std::vector<std::string>{"Capform"});
  }
}

TEST_F(StartFolderTest, AFolderThatCannotBeMadeLeavesTheProgramWhereItStarted) {
  fs::current_path(root_);
  // A plain file named Docs keeps the folder path from being created.
  std::ofstream(root_ / "Docs") << "a file where the folder should be";
  Args menu({"Probex", "--menu-start"});
  const auto result =
      platform::EnterFolderOnMenuStart(menu.argc, menu.pointers.data(), (root_ / "Docs" / "Probex").string());
  EXPECT_TRUE(result.menuStart);
  // The error text names the target folder. The program stays in root_ and reports it, and the
  // option is still removed.
  EXPECT_NE(result.error.find((root_ / "Docs" / "Probex").string()), std::string::npos) << result.error;
  EXPECT_EQ(fs::current_path(), root_);
  EXPECT_EQ(result.folder, root_.string());
  EXPECT_EQ(menu.Left(), std::vector<std::string>{"Probex"});
}

// Overrides only RunAndRead: it records each argv and hands back printed with status 0.
class FakeLauncher : public platform::Launcher {
 public:
  int RunAndRead(const std::vector<std::string>& argv, std::string& output) override {
    calls.push_back(argv);
    output = printed;
    return 0;
  }
  std::string printed;
  std::vector<std::vector<std::string>> calls;
};

TEST_F(StartFolderTest, OnlyAMenuStartAsksForTheDocumentsFolder) {
  fs::current_path(root_);
  FakeLauncher launcher;
  // The trailing newline is what xdg-user-dir prints and is trimmed; a path under root_ is
  // absolute and not the home folder, so it is accepted.
  launcher.printed = (root_ / "Papers").string() + "\n";
  platform::SetLauncherForTests(&launcher);

  Args terminal({"Onetap"});
  platform::EnterStartFolder(terminal.argc, terminal.pointers.data(), "Onetap");
  // A start without the option never asks xdg-user-dir and stays where it began.
  EXPECT_TRUE(launcher.calls.empty());
  EXPECT_EQ(fs::current_path(), root_);

  Args menu({"Onetap", "--menu-start"});
  const auto result = platform::EnterStartFolder(menu.argc, menu.pointers.data(), "Onetap");
  // A menu start asks for the documents folder exactly once, with argv {"xdg-user-dir",
  // "DOCUMENTS"}.
  EXPECT_EQ(launcher.calls, (std::vector<std::vector<std::string>>{{"xdg-user-dir", "DOCUMENTS"}}));
  EXPECT_EQ(fs::current_path(), root_ / "Papers" / "Trevalon Scans" / "Onetap");
  EXPECT_EQ(result.folder, (root_ / "Papers" / "Trevalon Scans" / "Onetap").string());
}

TEST(MenuEntries, StartTheirProgramWithTheMenuStartOption) {
  for (const std::string program : {"Capform", "Probex", "Onetap"}) {
    SCOPED_TRACE(program);
    // Reads each program's installed menu entry from MENU_ENTRIES_DIR; the test stops for a
    // program whose file cannot be opened.
    std::ifstream entry(fs::path(MENU_ENTRIES_DIR) / ("example.trevalon." + program + ".desktop"));
    ASSERT_TRUE(entry.good());
    std::vector<std::string> execLines;
    for (std::string line; std::getline(entry, line);) {
      // rfind with position 0 checks only for the prefix, so lines that merely contain "Exec=" are
      // not collected.
      if (line.rfind("Exec=", 0) == 0) execLines.push_back(line);
    }
    // Exactly one Exec line, and it starts the program with MENU_START_OPTION.
    EXPECT_EQ(execLines, std::vector<std::string>{"Exec=" + program + " " + platform::MENU_START_OPTION});
  }
}

}  // namespace
