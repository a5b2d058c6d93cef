// The real launcher with real programs: exit statuses, failures to start, no zombies left,
// and the address check against the loopback address.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/launcher.h"

namespace {

using platform::Launcher;

TEST(Launcher, RunAndWaitReturnsTheExitStatus) {
  struct Case { std::vector<std::string> argv; int status; };
  const Case cases[] = {
      {{"/bin/true"}, 0},
      {{"/bin/false"}, 1},
      {{"true"}, 0},  // found on PATH
      {{"sh", "-c", "exit 7"}, 7},
      {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
      {{"no-such-program-anywhere"}, -1},
      {{"/nonexistent/dir/prog"}, -1},
      {{}, -1},
  };
  Launcher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? std::string("(empty)") : c.argv.back());
    EXPECT_EQ(launcher.RunAndWait(c.argv), c.status);
  }
}

TEST(Launcher, RunAndReadKeepsStandardOutputOnly) {
  struct Case { std::vector<std::string> argv; int status; std::string output; };
  const Case cases[] = {
      {{"echo", "/home/ann/Documents"}, 0, "/home/ann/Documents\n"},
      {{"sh", "-c", "printf 'out'; echo err >&2; exit 3"}, 3, "out"},
      {{"printf", "%s", "$(echo x) *"}, 0, "$(echo x) *"},  // no shell in between
      {{"no-such-program-anywhere"}, -1, ""},
  };
  Launcher launcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    std::string output = "stale";
    EXPECT_EQ(launcher.RunAndRead(c.argv, output), c.status);
    EXPECT_EQ(output, c.output);
  }
  // A talkative child is read to its end (never blocked on a full pipe); 64 KiB are kept.
  std::string output;
  EXPECT_EQ(launcher.RunAndRead({"head", "-c", "1000000", "/dev/zero"}, output), 0);
  EXPECT_EQ(output.size(), 64u * 1024u);
}

TEST(Launcher, ArgumentsArePassedAsIsWithoutAShell) {
  const std::string marker = testing::TempDir() + "launcher-marker-$(echo x);*";
  std::remove(marker.c_str());
  Launcher launcher;
  // touch gets the text as one file name: nothing in it is expanded.
  ASSERT_EQ(launcher.RunAndWait({"touch", "--", marker}), 0);
  EXPECT_TRUE(std::ifstream(marker).good());
  std::remove(marker.c_str());
}

TEST(Launcher, ChildrenSeeNoOutputAndNoInput) {
  Launcher launcher;
  // stdin is /dev/null (read ends at once); stdout and stderr go to /dev/null, not to ours.
  EXPECT_EQ(launcher.RunAndWait({"sh", "-c", "read line; test $? -ne 0"}), 0);
  EXPECT_EQ(launcher.RunAndWait({"sh", "-c", "test \"$(readlink /proc/$$/fd/1)\" = /dev/null"}), 0);
  EXPECT_EQ(launcher.RunAndWait({"sh", "-c", "test \"$(readlink /proc/$$/fd/2)\" = /dev/null"}), 0);
}

std::string ChildrenOfThisProcess() {
  std::string all;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* t = readdir(tasks)) {
      if (t->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + t->d_name + "/children");
      std::string line;
      std::getline(in, line);
      all += line;
    }
    closedir(tasks);
  }
  return all;
}

TEST(Launcher, StartDoesNotWaitAndLeavesNoZombie) {
  Launcher launcher;
  EXPECT_FALSE(launcher.Start({"no-such-program-anywhere"}));
  ASSERT_EQ(ChildrenOfThisProcess(), "");

  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(launcher.Start({"sleep", "0.3"}));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
  EXPECT_NE(ChildrenOfThisProcess(), "");

  // A zombie is still listed as a child: the list empties only once the child is reaped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ChildrenOfThisProcess() != "" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ChildrenOfThisProcess(), "");
}

TEST(AddressCheck, LoopbackAnswers) {
  EXPECT_TRUE(platform::PingForScanner("127.0.0.1"));
  EXPECT_TRUE(platform::PingForScanner("127.0.0.1:8080"));
}

}  // namespace
