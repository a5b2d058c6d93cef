#include "platform/launcher.h"

#include <algorithm>
#include <atomic>

#ifdef _WIN32
#include <process.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
extern char** environ;
#endif

namespace platform {

#ifdef _WIN32

namespace {
// The C runtime joins the arguments with blanks: quote those that need it.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) out += (c == '"') ? std::string("\\\"") : std::string(1, c);
  return out + "\"";
}

intptr_t Spawn(int mode, const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<std::string> quoted;
  for (const auto& a : argv) quoted.push_back(Quoted(a));
  std::vector<const char*> args;
  for (const auto& a : quoted) args.push_back(a.c_str());
  args.push_back(nullptr);
  return _spawnvp(mode, argv[0].c_str(), args.data());
}
}  // namespace

int Launcher::RunAndWait(const std::vector<std::string>& argv) {
  return static_cast<int>(Spawn(_P_WAIT, argv));
}

bool Launcher::Start(const std::vector<std::string>& argv) {
  return Spawn(_P_DETACH, argv) != -1;
}

#else

namespace {

// Starts argv[0] from PATH with no shell; the child reads nothing, says nothing (unless
// outputFd is given for its standard output), and inherits none of our descriptors beyond
// the standard three.
pid_t Spawn(const std::vector<std::string>& argv, int outputFd = -1) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit status; 128 + signal number for a child killed by a signal, as shells report it.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int Launcher::RunAndWait(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv);
  return pid < 0 ? -1 : Wait(pid);
}

int Launcher::RunAndRead(const std::vector<std::string>& argv, std::string& output) {
  constexpr std::size_t OUTPUT_LIMIT = 64 * 1024;
  output.clear();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, pipeFds[1]);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return -1;
  }
  // Read to the end even past the limit, so a talkative child never blocks on a full pipe.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::size_t room = OUTPUT_LIMIT - output.size();
    output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
  close(pipeFds[0]);
  return Wait(pid);
}

bool Launcher::Start(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv);
  if (pid < 0) return false;
  // Reaped by a thread of its own so no zombie stays behind, without touching SIGCHLD.
  std::thread([pid] { Wait(pid); }).detach();
  return true;
}

#endif

namespace {
std::atomic<Launcher*> testLauncher{nullptr};
}  // namespace

Launcher& CurrentLauncher() {
  static Launcher real;
  Launcher* replaced = testLauncher.load();
  return replaced ? *replaced : real;
}

void SetLauncherForTests(Launcher* launcher) { testLauncher = launcher; }

}  // namespace platform
