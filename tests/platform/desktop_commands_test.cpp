// The exact argument vectors handed to the system, seen through a fake launcher.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/launcher.h"

namespace {

using Argv = std::vector<std::string>;

// Stands in for the system launcher and records each argument vector it is given. RunAndWait
// answers with status and Start answers with starts, so a test can script success or failure and
// then compare the recorded vectors exactly.
struct FakeLauncher : platform::Launcher {
  int status = 0;
  bool starts = true;
  // Argument vectors in call order: waited holds those given to RunAndWait and started those given
  // to Start. Tests clear them between cases that compare whole lists.
  std::vector<Argv> waited, started;
  int RunAndWait(const Argv& argv) override {
    waited.push_back(argv);
    return status;
  }
  bool Start(const Argv& argv) override {
    started.push_back(argv);
    return starts;
  }
};

class DesktopCommands : public testing::Test {
 protected:
  // The fake is a fixture member, so TearDown detaches it again before it is destroyed; later
  // tests then get the real launcher.
  void SetUp() override { platform::SetLauncherForTests(&fake); }
  void TearDown() override { platform::SetLauncherForTests(nullptr); }
  FakeLauncher fake;
  // The working folder when the fixture was made; relative paths are expected to come back
  // absolute against it, e.g. "scan" becomes cwd + "/scan".
  const std::string cwd = std::filesystem::current_path().string();
};

TEST(PingHost, OnlyAPortAfterTheOnlyColonIsDropped) {
  struct Case { const char* name; const char* host; };
  const Case cases[] = {
      {"scanner", "scanner"},
      {"scanner.example.com:8080", "scanner.example.com"},
      {"10.0.0.5:80", "10.0.0.5"},
      {"10.0.0.5", "10.0.0.5"},
      {"scanner:", "scanner:"},
      {"scanner:http", "scanner:http"},
      {"scanner:80a", "scanner:80a"},
      {"fe80::1", "fe80::1"},
      {"::1", "::1"},
      {"2001:db8::5:8080", "2001:db8::5:8080"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::PingHost(c.name), c.host) << c.name;
}

TEST_F(DesktopCommands, PingIsOneEchoWithHalfASecondAndNoOptionsFromTheName) {
  // The "--" ends ping's options, so a name such as "-f" reaches ping as the host and not as a
  // flag; the port is already stripped from the first name.
  EXPECT_EQ(platform::PingCommand("scanner:8080"), (Argv{"ping", "-c", "1", "-W", "0.5", "--", "scanner"}));
  EXPECT_EQ(platform::PingCommand("-f"), (Argv{"ping", "-c", "1", "-W", "0.5", "--", "-f"}));

  struct Case { int status; bool answered; };
  // Only exit status 0 counts as an answer; 1, 2 and -1 (what the real launcher returns when a
  // program cannot be run) all give false.
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{-1, false}}) {
    fake.status = c.status;
    EXPECT_EQ(platform::PingForScanner("scanner.local"), c.answered) << c.status;
  }
  // Each of the four checks ran ping once through RunAndWait with the argv PingCommand builds, and
  // none went through Start.
  ASSERT_EQ(fake.waited.size(), 4u);
  EXPECT_EQ(fake.waited.back(), platform::PingCommand("scanner.local"));
  EXPECT_TRUE(fake.started.empty());
}

TEST_F(DesktopCommands, FolderAndViewerGetOneAbsolutePathEach) {
  struct Case { const char* path; std::string argument; };
  // Relative paths are joined to cwd and "." and ".." are resolved without touching the disk, so
  // "./a b/../c;$(x)" gives cwd + "/c;$(x)" with its shell characters kept as text. "-rf" becomes
  // cwd + "/-rf" and cannot be read as an option.
  const Case cases[] = {
      {"/home/ann/scan", "/home/ann/scan"},
      {"scan", cwd + "/scan"},
      {"-rf", cwd + "/-rf"},
      {"./a b/../c;$(x)", cwd + "/c;$(x)"},
      {"", cwd + "/"},
  };
  for (const Case& c : cases) {
    fake.started.clear();
    EXPECT_TRUE(platform::OpenFolder(c.path));
    EXPECT_TRUE(platform::OpenWithDefaultViewer(c.path));
    // Each call starts xdg-open with one argument, the absolute path, and does not wait for it.
    EXPECT_EQ(fake.started, (std::vector<Argv>{{"xdg-open", c.argument}, {"xdg-open", c.argument}})) << c.path;
  }
  EXPECT_TRUE(fake.waited.empty()) << "never waits for the browser or viewer";
  // When Start fails, both calls report false.
  fake.starts = false;
  EXPECT_FALSE(platform::OpenFolder("scan"));
  EXPECT_FALSE(platform::OpenWithDefaultViewer("scan/image-1.jpg"));
}

TEST_F(DesktopCommands, ShowFileAsksTheFileManagerThenFallsBackToTheFolder) {
  // The expected D-Bus call: gdbus with a 3-second timeout and a list holding one file URI. The
  // URI's space, apostrophe, backslash, percent sign and each non-ASCII byte appear as %XX. The
  // vector ends with an empty argument.
  const Argv showItems = {"gdbus", "call", "--session", "--timeout", "3",
                          "--dest", "org.freedesktop.FileManager1",
                          "--object-path", "/org/freedesktop/FileManager1",
                          "--method", "org.freedesktop.FileManager1.ShowItems",
                          "['file:///home/ann/my%20scans/it%27s%5C%25-%C3%A9.jpg']", ""};
  const std::string file = "/home/ann/my scans/it's\\%-\xC3\xA9.jpg";

  fake.status = 0;
  EXPECT_TRUE(platform::ShowFileInFolder(file));
  EXPECT_EQ(fake.waited, (std::vector<Argv>{showItems}));
  EXPECT_TRUE(fake.started.empty());

  fake.waited.clear();
  // A nonzero status falls back to opening the file's folder with xdg-open. The result is still
  // true, and ShowItems is tried first.
  fake.status = 1;  // no file manager on the bus
  EXPECT_TRUE(platform::ShowFileInFolder(file));
  EXPECT_EQ(fake.waited, (std::vector<Argv>{showItems}));
  EXPECT_EQ(fake.started, (std::vector<Argv>{{"xdg-open", "/home/ann/my scans"}}));

  fake.started.clear();
  fake.starts = false;
  // With the fallback's Start failing, the result is false. The relative name is first made
  // absolute under cwd, so the folder opened is cwd itself. Index 11 of the gdbus argv is the URI
  // list.
  EXPECT_FALSE(platform::ShowFileInFolder("-image.jpg"));
  EXPECT_EQ(fake.started, (std::vector<Argv>{{"xdg-open", cwd}}));
  EXPECT_EQ(fake.waited.back()[11], "['" + platform::FileUri(cwd + "/-image.jpg") + "']");
}

}  // namespace
