// trevalon-scan's side of the soak: the command line as a script runs it, one process per job.
// Every few jobs the process is killed (SIGKILL) once its first page is on disk, as a crash or a
// power cut would end it, and `trevalon-scan recover` then fetches what the scanner still holds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "bench/soak_run.h"
#include "session_notes/session_note.h"

extern char** environ;

namespace soak {

namespace {

std::set<std::string> PageFiles(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("image-", 0) == 0 && entry.path().extension() == ".jpg") names.insert(name);
  }
  return names;
}

// Its output goes nowhere: the soak judges by the scanner's ledger and the folder.
pid_t Spawn(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : 0;
}

// The exit status, -1 when the process had to be killed at the limit, or -2 when `killWhen`
// said so and it was killed.
int WaitFor(pid_t pid, Clock::time_point deadline, const std::function<bool()>& killWhen = nullptr) {
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const bool timeUp = Clock::now() >= deadline;
    if (timeUp || (killWhen && killWhen())) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return timeUp ? -1 : -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class TrevalonScanDriver : public JobDriver {
 public:
  TrevalonScanDriver(const std::string& address, const fs::path& folder, int killEvery)
      : address_(address), folder_(folder), killEvery_(killEvery) {}

  std::string Staged() const override {
    return std::to_string(killed_) + " runs killed with a page on disk; trevalon-scan recover ran after " +
           std::to_string(recovers_) + " runs";
  }

  bool RunJob(JobRecord& job, std::chrono::milliseconds limit) override {
    ++jobs_;
    const bool killIt = killEvery_ > 0 && jobs_ % killEvery_ == 0;
    const auto deadline = Clock::now() + limit;
    const std::set<std::string> before = PageFiles(folder_);
    const pid_t scan = Spawn({TREVALON_SCAN_PATH, address_, "scan", "--out", folder_.string(), "--quiet"});
    if (scan == 0) return false;
    const int scanned = WaitFor(scan, deadline, [&] { return killIt && PageFiles(folder_).size() > before.size(); });
    if (scanned == -1) return false;
    if (scanned == -2) ++killed_;

    // The job's time stamp: from a page it saved, or from the note it left.
    for (const std::string& name : PageFiles(folder_)) {
      if (before.count(name)) continue;
      const std::string stamp = name.substr(6, name.find('-', 6) - 6);
      job.stamp = stamp;
      break;
    }
    const std::vector<std::string> notes = session_notes::FindNotes(folder_.string());
    std::string problem;
    for (const std::string& path : notes) {
      if (const auto note = session_notes::ReadNote(path, problem)) job.stamp = note->timeStamp;
    }
    if (scanned > 0) job.popUps.push_back("exit status: " + std::to_string(scanned));
    if (scanned == -2 || !notes.empty()) {
      ++recovers_;
      // Killed, or pages left on the scanner: fetch them, as the guide says.
      const pid_t recover = Spawn({TREVALON_SCAN_PATH, "recover", "--out", folder_.string(), "--quiet"});
      if (recover == 0) return false;
      const int recovered = WaitFor(recover, deadline);
      if (recovered == -1) return false;
      if (recovered != 0) job.popUps.push_back("recover exit status: " + std::to_string(recovered));
    }
    job.ended = true;
    return true;
  }

 private:
  const std::string address_;
  const fs::path folder_;
  const int killEvery_;
  long jobs_ = 0;
  long killed_ = 0;
  long recovers_ = 0;
};

}  // namespace

std::unique_ptr<JobDriver> MakeTrevalonScanDriver(const std::string& address, const fs::path& folder, int killEvery) {
  return std::make_unique<TrevalonScanDriver>(address, folder, killEvery);
}

}  // namespace soak
