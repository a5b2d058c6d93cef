// The program itself, started as a child process: help, usage errors and the stop signals.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

extern char** environ;

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

class Program : public CliTest {
 protected:
  // Starts the program with stdout and stderr in files of the test folder.
  pid_t Start(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {TREVALON_SCAN_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, TREVALON_SCAN_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }

  // The exit code, or nothing when the program has not ended within `limit` (it is then killed).
  std::optional<int> Finish(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    if (!WIFEXITED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  CliResult RunProgram(const std::vector<std::string>& args) {
    CliResult result;
    result.exitCode = Finish(Start(args), std::chrono::seconds(60)).value_or(-1000);
    result.out = ReadFile(dir_ / "stdout");
    result.err = ReadFile(dir_ / "stderr");
    return result;
  }

  // Every page the scanner scanned is on disk, byte for byte, and was deleted from the scanner
  // only after that; EndSession was the last request and no session is open.
  void ExpectEveryScannedPageSavedAndDeleted(const fs::path& folder) {
    const auto ledger = sim_->PageLedger();
    ASSERT_FALSE(ledger.empty());
    const auto files = FileNames(folder);
    EXPECT_EQ(files.size(), ledger.size());
    for (const auto& page : ledger) {
      EXPECT_TRUE(page.deleted) << "page " << page.number;
      EXPECT_FALSE(page.discarded) << "page " << page.number;
      bool found = false;
      for (const auto& name : files) {
        if (name.size() > 4 && name.substr(name.rfind('-') + 1) == std::to_string(page.number) + ".jpg") {
          EXPECT_EQ(sim::ContentDigest(ReadFile(folder / name)), page.digest) << name;
          found = true;
        }
      }
      EXPECT_TRUE(found) << "page " << page.number;
    }
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
  }
};

TEST_F(Program, HelpVersionAndUsageErrors) {
  const CliResult help = RunProgram({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const CliResult version = RunProgram({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("trevalon-scan ", 0), 0u);
  const CliResult wrong = RunProgram({"127.0.0.1:9", "scan", "--set", "DPI"});
  EXPECT_EQ(wrong.exitCode, EXIT_USAGE);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("expected NAME=VALUE"), std::string::npos);
}

TEST_F(Program, AStopSignalStillSavesEveryScannedPageThenEndsTheSession) {
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    sim::Scenario scenario;
    scenario.pages = 60;
    scenario.interval = std::chrono::milliseconds(100);
    StartScanner(scenario);
    const fs::path folder = dir_ / name;
    const pid_t pid = Start({Address(), "scan", "--out", folder.string(), "--json"});
    ASSERT_TRUE(WaitUntil([&] { return sim_->ScannedPageTotal() >= 3; }, std::chrono::seconds(30)));
    ::kill(pid, signal);
    const auto exitCode = Finish(pid, std::chrono::seconds(60));
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, EXIT_SIGNAL_BASE + signal) << ReadFile(dir_ / "stderr");
    EXPECT_LT(sim_->ScannedPageTotal(), 60) << "the scan was stopped";
    EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
    ExpectEveryScannedPageSavedAndDeleted(folder);
    const Json summary = Json::parse(ReadFile(dir_ / "stdout"));
    EXPECT_EQ(summary["stopped"], name);
    EXPECT_EQ(summary["session"], "ended");
    EXPECT_EQ(summary["pages"]["notSaved"], 0);
    EXPECT_EQ(summary["files"].size(), static_cast<std::size_t>(sim_->ScannedPageTotal()));
  }
}

// The engine's diagnostic lines go to standard error: with --json, standard output holds
// the one document and nothing else.
TEST_F(Program, EngineDiagnosticsGoToStandardError) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(10);
  sim::Fault fault;
  fault.request = "GetImageMetadata";
  fault.kind = "http-error";
  fault.call = 1;
  fault.times = 2;
  fault.imageNumber = 1;
  scenario.faults = {fault};
  StartScanner(scenario);
  const CliResult result = RunProgram({Address(), "scan", "--out", (dir_ / "pages").string(), "--metadata", "--json"});
  EXPECT_NE(result.err.find("Error: Unable to get image metadata\n"), std::string::npos) << result.err;
  const Json summary = Json::parse(result.out);  // throws on anything beside the document
  EXPECT_EQ(summary["pages"]["saved"], 2);
}

// Two jobs into one folder under one name pattern: no file is replaced and no part file is
// shared; every page of both jobs is on disk, whole, under the name its summary gives.
TEST_F(Program, TwoJobsIntoOneFolderKeepEveryPageOfBoth) {
  const auto scenario = [](std::size_t imageBytes) {
    sim::Scenario s;
    s.pages = 12;
    s.interval = std::chrono::milliseconds(20);
    s.imageBytes = imageBytes;  // the two scanners' pages differ in size, so each file tells its job
    return s;
  };
  StartScanner(scenario(48 * 1024));
  sim::ScannerSimulator other(scenario(56 * 1024));
  ASSERT_GT(other.Start(), 0);
  const fs::path folder = dir_ / "shared";
  const std::vector<std::string> options = {"scan", "--out", folder.string(), "--name", "page-%d", "--json"};
  std::vector<std::string> first = {Address()}, second = {other.Address()};
  first.insert(first.end(), options.begin(), options.end());
  second.insert(second.end(), options.begin(), options.end());
  // Each process writes its own output files: the second gets a folder of its own for them.
  const pid_t a = Start(first);
  const fs::path firstOut = dir_ / "first.stdout";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "stdout"); }, std::chrono::seconds(10)));
  fs::rename(dir_ / "stdout", firstOut);  // the open file goes on under its new name
  const pid_t b = Start(second);
  EXPECT_EQ(Finish(a, std::chrono::seconds(60)), 0);
  EXPECT_EQ(Finish(b, std::chrono::seconds(60)), 0);

  std::map<std::string, uint64_t> digests;  // by path, from both jobs' summaries
  for (const auto& [out, scanner] : {std::pair{firstOut, sim_.get()}, std::pair{dir_ / "stdout", &other}}) {
    const Json summary = Json::parse(ReadFile(out));
    ASSERT_EQ(summary["files"].size(), 12u) << summary.dump();
    const auto ledger = scanner->PageLedger();
    for (const Json& file : summary["files"]) {
      const long page = file["page"].get<long>();
      const std::string path = file["path"].get<std::string>();
      EXPECT_TRUE(digests.emplace(path, ledger.at(page - 1).digest).second) << path << " named by both jobs";
      EXPECT_EQ(sim::ContentDigest(ReadFile(path)), ledger.at(page - 1).digest) << path;
    }
  }
  EXPECT_EQ(FileNames(folder).size(), 24u);
  for (const auto& name : FileNames(folder)) EXPECT_TRUE(digests.count((folder / name).string())) << name;
}

TEST_F(Program, ASecondSignalEndsTheSessionAtOnceAndDeletesNoPageWithoutItsFile) {
  sim::Scenario scenario;
  scenario.pages = 60;
  scenario.interval = std::chrono::milliseconds(50);
  sim::Fault slow;  // pages still in flight when the session ends
  slow.request = "GetImage";
  slow.kind = "delay";
  slow.delayMs = 1500;
  scenario.faults = {slow};
  StartScanner(scenario);
  const fs::path folder = dir_ / "pages";
  const pid_t pid = Start({Address(), "scan", "--out", folder.string(), "--json"});
  ASSERT_TRUE(WaitUntil([&] { return !sim_->RequestsFor("GetImage").empty(); }, std::chrono::seconds(30)));
  ::kill(pid, SIGINT);
  ASSERT_TRUE(WaitUntil([&] { return !sim_->RequestsFor("StopScan").empty(); }, std::chrono::seconds(30)));
  const auto secondSent = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  const auto exitCode = Finish(pid, std::chrono::seconds(30));
  ASSERT_TRUE(exitCode.has_value());
  // Ended without waiting for the slow pages (each takes 1.5 s and dozens are pending).
  EXPECT_LT(std::chrono::steady_clock::now() - secondSent, std::chrono::seconds(8));
  EXPECT_EQ(*exitCode, EXIT_PAGES_NOT_SAVED) << ReadFile(dir_ / "stderr");
  EXPECT_EQ(sim_->OpenSessionCount(), 0);
  EXPECT_FALSE(sim_->RequestsFor("EndSession").empty());
  for (const auto& page : sim_->PageLedger()) {
    if (!page.deleted) continue;
    bool complete = false;
    for (const auto& name : FileNames(folder)) {
      if (name.substr(name.rfind('-') + 1) == std::to_string(page.number) + ".jpg") {
        complete = sim::ContentDigest(ReadFile(folder / name)) == page.digest;
      }
    }
    EXPECT_TRUE(complete) << "page " << page.number << " was deleted without its complete file";
  }
  const Json summary = Json::parse(ReadFile(dir_ / "stdout"));
  EXPECT_GT(summary["pages"]["notSaved"].get<long long>(), 0);
}

}  // namespace
}  // namespace trevalon_scan_test
