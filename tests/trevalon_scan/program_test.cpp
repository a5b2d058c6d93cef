// The program itself, started as a child process: help, usage errors and the stop signals.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "session_notes/session_note.h"
#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

// The test process's environment is handed unchanged to posix_spawn and execve through this.
extern char** environ;

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

// Runs the built program as a real child against the simulator, using dir_, sim_, StartScanner,
// WaitUntil, Operations and Document from CliTest. Each spawned child writes its standard output
// and standard error to dir_/stdout and dir_/stderr, which the tests then read.
class Program : public CliTest {
 protected:
  // The child starts with the signals it handles at their defaults, as from a terminal,
  // whatever the test runner ignores.
  static void DefaultSignals(posix_spawnattr_t& attributes) {
    // Without POSIX_SPAWN_SETSIGDEF, a SIGINT the runner ignores would stay ignored across exec,
    // and every kill(pid, SIGINT) below would do nothing.
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask unblocks every signal in the child, whatever the parent had blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

  // Starts `argv` (argv[0] names the program) with stdout and stderr in files of the test
  // folder (stdout on `stdoutFd` instead when one is given); in a process group of its own
  // when `ownGroup`, as a terminal starts a foreground job.
  pid_t Spawn(const std::string& program, std::vector<std::string> argv, int stdoutFd = -1, bool ownGroup = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null so the child never reads or waits on the runner's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The given descriptor is only duplicated onto stdout; the caller still holds and closes its
    // own copy.
    if (stdoutFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    } else {
      // O_TRUNC means each Start reuses and empties the same dir_/stdout. TwoJobsIntoOneFolder
      // renames the first child's file before starting the second for this reason.
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / "stdout").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers point into `argv`, a by-value parameter that lives until posix_spawn returns.
    // The trailing nullptr is the terminator exec needs.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawnattr_t attributes;
    DefaultSignals(attributes);
    if (ownGroup) {
      short flags = 0;
      // The existing flags are read first so the signal flags DefaultSignals set stay on when
      // SETPGROUP is added.
      posix_spawnattr_getflags(&attributes, &flags);
      posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETPGROUP);
      // Group 0 makes the child's own pid its group id, so kill(-pid, ...) reaches it and
      // everything it starts.
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn is recorded rather than asserted, because an ASSERT cannot return the pid.
    EXPECT_EQ(rc, 0);
    return pid;
  }

  pid_t Start(const std::vector<std::string>& args, int stdoutFd = -1) {
    // The program path serves as both the file to run and argv[0].
    std::vector<std::string> argv = {TREVALON_SCAN_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return Spawn(TREVALON_SCAN_PROGRAM, argv, stdoutFd);
  }

  // The exit code, minus the signal that ended it, or nothing when it has not ended within
  // `limit` (it is then killed, with its process group when it leads one of its own).
  std::optional<int> Finish(pid_t pid, std::chrono::milliseconds limit, bool ownGroup = false) {
    int status = 0;
    // Polls with WNOHANG, so a child that does not end never blocks the test past `limit`.
    const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
      ::kill(ownGroup ? -pid : pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    // A death by signal comes back negated so it cannot clash with an exit status of 0..255. A
    // child ended by SIGINT (2) gives -2, which the tests compare with -SIGINT.
    if (!WIFEXITED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
  }

  CliResult RunProgram(const std::vector<std::string>& args) {
    CliResult result;
    // -1000 stands for "did not end within 60 s"; no exit status or negated signal takes that
    // value.
    result.exitCode = Finish(Start(args), std::chrono::seconds(60)).value_or(-1000);
    result.out = ReadFile(dir_ / "stdout");
    result.err = ReadFile(dir_ / "stderr");
    if (HasJson(args)) Document(result.out);
    return result;
  }

  // Every page the scanner scanned is on disk, byte for byte, and was deleted from the scanner
  // only after that; EndSession was the last request and no session is open.
  void ExpectEveryScannedPageSavedAndDeleted(const fs::path& folder) {
    // The simulator's ledger has one entry per scanned page. Each entry must be deleted, not
    // discarded, and matched by a file with the same digest.
    const auto ledger = sim_->PageLedger();
    ASSERT_FALSE(ledger.empty());
    const auto files = FileNames(folder);
    EXPECT_EQ(files.size(), ledger.size());
    for (const auto& page : ledger) {
      EXPECT_TRUE(page.deleted) << "page " << page.number;
      EXPECT_FALSE(page.discarded) << "page " << page.number;
      bool found = false;
      for (const auto& name : files) {
        // The part after the last '-' must be exactly "N.jpg", so page 7 matches "image-7.jpg" but
        // not "image-17.jpg". A name without '-' gives npos + 1, which wraps to 0, and the whole
        // name is compared.
        if (name.size() > 4 && name.substr(name.rfind('-') + 1) == std::to_string(page.number) + ".jpg") {
          EXPECT_EQ(sim::ContentDigest(ReadFile(folder / name)), page.digest) << name;
          found = true;
        }
      }
      EXPECT_TRUE(found) << "page " << page.number;
    }
    // EndSession must come after every delete, as the last request the simulator saw.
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
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(version.out.rfind("trevalon-scan ", 0), 0u);
  // The missing "=VALUE" after --set must give EXIT_USAGE; no simulator is started for this run.
  const CliResult wrong = RunProgram({"127.0.0.1:9", "scan", "--set", "DPI"});
  EXPECT_EQ(wrong.exitCode, EXIT_USAGE);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("expected NAME=VALUE"), std::string::npos);
}

TEST_F(Program, AStopSignalStillSavesEveryScannedPageThenEndsTheSessionAndTheProgramBySignal) {
  // A fresh simulator and folder per signal. With 60 pages at 100 ms each, the scan still runs
  // when the third page is reached and the signal is sent.
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{
           {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    sim::Scenario scenario;
    scenario.pages = 60;
    scenario.interval = std::chrono::milliseconds(100);
    StartScanner(scenario);
    const fs::path folder = dir_ / name;
    const pid_t pid = Start({Address(), "scan", "--out", folder.string(), "--json"});
    ASSERT_TRUE(WaitUntil([&] { return sim_->ScannedPageTotal() >= 3; }, std::chrono::seconds(30)));
    ::kill(pid, signal);
    const auto ended = Finish(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended.has_value());
    // The shell sees the signal itself (128 + N), so a loop over scanners stops.
    EXPECT_EQ(*ended, -signal) << ReadFile(dir_ / "stderr");
    EXPECT_LT(sim_->ScannedPageTotal(), 60) << "the scan was stopped";
    // Exactly one StopScan: the signal stops the scanner once, and the pages already scanned are
    // still fetched.
    EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
    ExpectEveryScannedPageSavedAndDeleted(folder);
    const Json summary = Document(ReadFile(dir_ / "stdout"));
    EXPECT_EQ(summary["stopped"], name);
    EXPECT_EQ(summary["session"], "ended");
    EXPECT_EQ(summary["exitCode"], EXIT_SIGNAL_BASE + signal);
    EXPECT_EQ(summary["notSaved"], 0);
    // Every page the scanner made was saved, so "saved" equals its total and "notSaved" is 0.
    EXPECT_EQ(summary["saved"], sim_->ScannedPageTotal());
    // Told on standard error although --json keeps standard output for the document.
    EXPECT_NE(ReadFile(dir_ / "stderr").find("stopping: saving every page"), std::string::npos);
  }
}

TEST_F(Program, AReaderThatGoesAwayDoesNotEndTheJob) {
  sim::Scenario scenario;
  scenario.pages = 4;
  scenario.interval = std::chrono::milliseconds(50);
  StartScanner(scenario);
  int pipeFds[2];
  // O_CLOEXEC keeps the child from inheriting the read end; only the write end, duplicated onto
  // stdout, reaches it, since dup2 clears the flag on the copy.
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);  // the child holds no read end of its own
  const fs::path folder = dir_ / "pages";
  const pid_t pid = Start({Address(), "scan", "--out", folder.string()}, pipeFds[1]);
  ::close(pipeFds[1]);
  ::close(pipeFds[0]);  // as `| head -0` would: every line the program writes meets a closed pipe
  const auto ended = Finish(pid, std::chrono::seconds(60));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, EXIT_ALL_SAVED) << ReadFile(dir_ / "stderr");
  ExpectEveryScannedPageSavedAndDeleted(folder);
}

TEST_F(Program, AStopDuringTheChecksSendsNoStartScanAndEndsTheProgramBySignal) {
  sim::Scenario scenario;
  sim::Fault slow;
  // A one-second delay on GetCapabilities keeps the child waiting on it, so the SIGINT lands
  // before any session exists.
  slow.request = "GetCapabilities";
  slow.kind = "delay";
  slow.delayMs = 1000;
  scenario.faults = {slow};
  StartScanner(scenario);
  const pid_t pid = Start({Address(), "scan", "--out", (dir_ / "pages").string()});
  ASSERT_TRUE(WaitUntil([&] { return !sim_->RequestsFor("GetCapabilities").empty(); }, std::chrono::seconds(30)));
  ::kill(pid, SIGINT);
  const auto ended = Finish(pid, std::chrono::seconds(30));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, -SIGINT) << ReadFile(dir_ / "stderr");
  EXPECT_NE(ReadFile(dir_ / "stderr").find("stopped before the scan started"), std::string::npos);
  // GetCapabilities is the only request, so no BeginSession or StartScan was sent.
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetCapabilities"});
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
  // A failing GetImageMetadata for image 1 makes the engine print its error line, which must land
  // on stderr while both pages are still saved.
  fault.times = 2;
  fault.imageNumber = 1;
  scenario.faults = {fault};
  StartScanner(scenario);
  const CliResult result = RunProgram({Address(), "scan", "--out", (dir_ / "pages").string(), "--metadata", "--json"});
  EXPECT_NE(result.err.find("Error: Unable to get image metadata\n"), std::string::npos) << result.err;
  const Json summary = Document(result.out);  // exactly one document, nothing beside it
  EXPECT_EQ(summary["saved"], 2);
}

// Two jobs into one folder under one name pattern: no file is replaced and no part file is
// shared; every page of both jobs is on disk, whole, under the name its summary gives.
TEST_F(Program, TwoJobsIntoOneFolderKeepEveryPageOfBoth) {
  const auto scenario = [](std::size_t imageBytes) {
    sim::Scenario s;
    s.pages = 12;
    s.interval = std::chrono::milliseconds(20);
    // 48 KiB against 56 KiB, so a file's size alone tells which scanner made it.
    s.imageBytes = imageBytes;  // the two scanners' pages differ in size, so each file tells its job
    return s;
  };
  StartScanner(scenario(48 * 1024));
  sim::ScannerSimulator other(scenario(56 * 1024));
  // The second simulator lives only inside this test, beside the fixture's sim_.
  ASSERT_GT(other.Start(), 0);
  const fs::path folder = dir_ / "shared";
  const std::vector<std::string> options = {"scan", "--out", folder.string(), "--name", "page-%d", "--json"};
  std::vector<std::string> first = {Address()}, second = {other.Address()};
  first.insert(first.end(), options.begin(), options.end());
  second.insert(second.end(), options.begin(), options.end());
  // Each process writes its own output files: the second gets a folder of its own for them.
  const pid_t a = Start(first);
  const fs::path firstOut = dir_ / "first.stdout";
  // The file exists once the first child's file action has opened it. Renaming it before the
  // second Start keeps the second child's O_TRUNC from emptying the first job's summary.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "stdout"); }, std::chrono::seconds(10)));
  fs::rename(dir_ / "stdout", firstOut);  // the open file goes on under its new name
  const pid_t b = Start(second);
  // Both jobs must exit 0 while writing the same "page-%d" names into one folder.
  EXPECT_EQ(Finish(a, std::chrono::seconds(60)), 0);
  EXPECT_EQ(Finish(b, std::chrono::seconds(60)), 0);

  std::map<std::string, uint64_t> digests;  // by path, from both jobs' summaries
  for (const auto& [out, scanner] : {std::pair{firstOut, sim_.get()}, std::pair{dir_ / "stdout", &other}}) {
    const Json summary = Document(ReadFile(out));
    ASSERT_EQ(summary["saved"], 12) << summary.dump();
    const auto ledger = scanner->PageLedger();
    for (const Json& page : summary["pages"]) {
      const long number = page["number"].get<long>();
      const std::string path = page["path"].get<std::string>();
      // Page numbers start at 1, so page N is ledger entry N - 1. A failed emplace means both
      // summaries claimed the same path.
      EXPECT_TRUE(digests.emplace(path, ledger.at(number - 1).digest).second) << path << " named by both jobs";
      EXPECT_EQ(sim::ContentDigest(ReadFile(path)), ledger.at(number - 1).digest) << path;
    }
  }
  // 24 = 12 + 12. Every file in the folder must be one named by a summary, so no leftover or
  // shared part file can hide.
  EXPECT_EQ(FileNames(folder).size(), 24u);
  for (const auto& name : FileNames(folder)) EXPECT_TRUE(digests.count((folder / name).string())) << name;
}

TEST_F(Program, ASecondSignalEndsTheSessionAtOnceAndDeletesNoPageWithoutItsFile) {
  sim::Scenario scenario;
  scenario.pages = 60;
  scenario.interval = std::chrono::milliseconds(50);
  // At 1.5 s per GetImage and 60 pages, dozens of images are still pending when the second signal
  // comes.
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
  // The second signal is sent only after StopScan, so the first signal's orderly stop is already
  // under way.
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
    // Pages kept on the scanner need no file. A deleted page must have a complete file, judged by
    // the last name matching its number.
    if (!page.deleted) continue;
    bool complete = false;
    for (const auto& name : FileNames(folder)) {
      if (name.substr(name.rfind('-') + 1) == std::to_string(page.number) + ".jpg") {
        complete = sim::ContentDigest(ReadFile(folder / name)) == page.digest;
      }
    }
    EXPECT_TRUE(complete) << "page " << page.number << " was deleted without its complete file";
  }
  const Json summary = Document(ReadFile(dir_ / "stdout"));
  EXPECT_GT(summary["notSaved"].get<long long>(), 0);
  for (const Json& page : summary["pages"]) {
    // Each page the summary marks unsaved must carry a non-empty reason.
    if (!page["saved"].get<bool>()) {
      EXPECT_FALSE(page["reason"].get<std::string>().empty());
    }
  }
}

TEST_F(Program, ALoopOfScansInAShellStopsAtTheFirstCtrlC) {
  sim::Scenario scenario;
  scenario.pages = 60;
  scenario.interval = std::chrono::milliseconds(100);
  StartScanner(scenario);
  // As a terminal does: Ctrl+C goes to the whole foreground job, the shell and the scan alike.
  const std::string script = "for i in 1 2 3; do \"$0\" \"$1\" scan --out \"$2/$i\" --quiet; done; echo after the loop";
  // ownGroup puts the shell in a group of its own, so the kill of -shell reaches both bash and its
  // running scan, as Ctrl+C does from a terminal.
  const pid_t shell = Spawn("/bin/bash", {"bash", "-c", script, TREVALON_SCAN_PROGRAM, Address(), dir_.string()},
                            -1, true);
  ASSERT_TRUE(WaitUntil([&] { return sim_->ScannedPageTotal() >= 2; }, std::chrono::seconds(30)));
  ::kill(-shell, SIGINT);
  const auto ended = Finish(shell, std::chrono::seconds(60), true);
  ASSERT_TRUE(ended.has_value());
  // The shell itself must die by SIGINT, which is what ends the loop before a second BeginSession.
  EXPECT_EQ(*ended, -SIGINT) << ReadFile(dir_ / "stderr");
  EXPECT_EQ(ReadFile(dir_ / "stdout"), "");
  EXPECT_EQ(sim_->RequestsFor("BeginSession").size(), 1u) << "the loop went on to the next scan";
  EXPECT_FALSE(fs::exists(dir_ / "2"));
  ExpectEveryScannedPageSavedAndDeleted(dir_ / "1");
}

TEST_F(Program, SettingsFromAProcessSubstitution) {
  StartScanner();
  // The settings reach the program through a bash process substitution, a pipe path rather than a
  // regular file. --dry-run prints the merged settings as JSON.
  const std::string script = "\"$0\" \"$1\" scan --settings <(printf '%s' \"$2\") --dry-run";
  const pid_t shell = Spawn("/bin/bash", {"bash", "-c", script, TREVALON_SCAN_PROGRAM, Address(),
                                          R"({"Configuration": {"ColorMode": "BW"}})"});
  const auto ended = Finish(shell, std::chrono::seconds(30));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, EXIT_ALL_SAVED) << ReadFile(dir_ / "stderr");
  EXPECT_EQ(Json::parse(ReadFile(dir_ / "stdout"))["Configuration"]["ColorMode"], "BW");
}

TEST_F(Program, AFolderThatCannotBeWrittenIsFoundBeforeTheSession) {
  StartScanner();
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  // The folder is read and execute only, so the program cannot create files in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Permissions do not hold back root: the child then runs as nobody.
  const int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_TRUE(out >= 0 && err >= 0);
  std::vector<std::string> all = {TREVALON_SCAN_PROGRAM, Address(), "scan", "--out", locked.string(), "--json"};
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool root = ::geteuid() == 0;
  // fork is used instead of Spawn so that the child can drop root between fork and exec.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // 65534 is the uid and gid the comment above calls nobody. Exit 120 means the drop failed and
    // 121 means exec failed, both distinct from the program's own codes.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
    ::execve(TREVALON_SCAN_PROGRAM, argv.data(), environ);
    ::_exit(121);
  }
  ::close(out);
  ::close(err);
  ASSERT_GT(pid, 0);
  const auto ended = Finish(pid, std::chrono::seconds(30));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, EXIT_USAGE) << ReadFile(dir_ / "stderr");
  EXPECT_NE(ReadFile(dir_ / "stderr").find("--out " + locked.string() + ": cannot write in the folder"),
            std::string::npos)
      << ReadFile(dir_ / "stderr");
  EXPECT_EQ(Document(ReadFile(dir_ / "stdout"))["exitCode"], EXIT_USAGE);
  // The unwritable folder must be found after GetCapabilities and before BeginSession.
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetCapabilities"}) << "no session for a folder that takes no page";
  EXPECT_TRUE(fs::is_empty(locked));
  // The owner gets write permission back on the folder.
  fs::permissions(locked, fs::perms::owner_all);
}

// Page files of a folder (no notes, no part files).
std::vector<std::string> PageFiles(const fs::path& folder) {
  // Counts only files named "image-..." with no ".part" in them, so notes and files still being
  // written are left out.
  std::vector<std::string> pages;
  for (const std::string& name : FileNames(folder)) {
    if (name.rfind("image-", 0) == 0 && name.find(".part") == std::string::npos) pages.push_back(name);
  }
  return pages;
}

TEST_F(Program, AKilledScanIsFetchedByRecoverPageForPageAndItsSessionEnded) {
  sim::Scenario scenario;
  scenario.pages = 12;
  // 250 ms per page leaves time to SIGKILL the child while pages remain on the scanner.
  scenario.interval = std::chrono::milliseconds(250);
  StartScanner(scenario);
  const fs::path out = dir_ / "out";
  const pid_t pid = Start({Address(), "scan", "--out", out.string()});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(out) && PageFiles(out).size() >= 3; }, std::chrono::seconds(30)))
      << ReadFile(dir_ / "stderr");
  // SIGKILL cannot be caught, so the session stays open and exactly one session note stays in the
  // folder.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(Finish(pid, std::chrono::seconds(10)), -SIGKILL);
  EXPECT_TRUE(sim_->SessionOpen());
  ASSERT_EQ(session_notes::FindNotes(out.string()).size(), 1u);

  // recover works from the note alone (no address is given); it must save each remaining page, end
  // the session and remove the note.
  const CliResult recovered = RunProgram({"recover", "--out", out.string()});
  EXPECT_EQ(recovered.exitCode, EXIT_ALL_SAVED) << recovered.err;
  EXPECT_NE(recovered.out.find("; session ended.\n"), std::string::npos) << recovered.out;
  ExpectEveryScannedPageSavedAndDeleted(out);
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_TRUE(session_notes::FindNotes(out.string()).empty());
}

// A real full disk: a small tmpfs. Needs root (mount); skipped elsewhere.
class SmallDisk : public Program {
 protected:
  void TearDown() override {
    // The detached unmount runs before the base TearDown, so the mount is gone before the base
    // class tears down dir_.
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    Program::TearDown();
  }
  bool Mount(const std::string& options) {
    mount_ = dir_ / "small";
    fs::create_directories(mount_);
    // mounted_ stays false on failure, so TearDown leaves an unmounted folder alone.
    mounted_ = ::mount("tmpfs", mount_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }
  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(SmallDisk, AScanThatFillsTheDiskLeavesItsPagesOnTheScannerAndRecoverSavesThemOnceThereIsRoom) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  if (!Mount("size=1m,mode=0755")) GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  sim::Scenario scenario;
  scenario.pages = 10;
  scenario.interval = std::chrono::milliseconds(100);
  // With 1 MiB and 200 KiB pages, five pages fill the disk and the other five must stay on the
  // scanner.
  scenario.imageBytes = 200 * 1024;  // five of them fill the disk
  StartScanner(scenario);

  const CliResult scan = RunProgram({Address(), "scan", "--out", mount_.string(), "--json"});
  EXPECT_EQ(scan.exitCode, EXIT_PAGES_ON_SCANNER) << scan.err;
  const Json doc = Document(scan.out);
  // After the disk fault the session is kept open on purpose, and no EndSession is sent.
  EXPECT_EQ(doc["session"], "open");
  ASSERT_TRUE(doc["diskFault"].is_object()) << scan.out;
  EXPECT_EQ(doc["diskFault"]["reason"], std::strerror(ENOSPC));
  EXPECT_FALSE(doc["pagesLeft"].empty());
  EXPECT_NE(scan.err.find("free space, then run: trevalon-scan recover --out " + mount_.string() + "\n"),
            std::string::npos)
      << scan.err;
  EXPECT_TRUE(sim_->SessionOpen());
  const std::vector<std::string> ops = Operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "EndSession"), 0);

  // MS_REMOUNT grows the same tmpfs to 16 MiB and keeps the files already in it, so recover finds
  // the note and the saved pages.
  ASSERT_EQ(::mount("tmpfs", mount_.c_str(), "tmpfs", MS_REMOUNT, "size=16m,mode=0755"), 0) << std::strerror(errno);
  const CliResult recovered = RunProgram({"recover", "--out", mount_.string()});
  EXPECT_EQ(recovered.exitCode, EXIT_ALL_SAVED) << recovered.err;
  ExpectEveryScannedPageSavedAndDeleted(mount_);
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_TRUE(session_notes::FindNotes(mount_.string()).empty());
}

}  // namespace
}  // namespace trevalon_scan_test
