/*
 * Reads figures of this process and machine from /proc, and runs a simulator program as a child
 * process on a free loopback port. The constructor spawns the child with its output sent to
 * /dev/null, then polls SimulatorAnswers every 20 ms for up to 15 s; the destructor sends SIGTERM
 * and waits for the child to exit.
 */
#include "bench/bench_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "scanner_api/http_transport.h"
#include "tests/scanner_api/unused_port.h"

namespace bench {

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // A prefix match on the field name; atol then skips spaces and stops at " kB", so "VmHWM:\t
    // 1234 kB" gives 1234.
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
  }
  return -1;
}

double LoadAverage() {
  double one = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool SimulatorAnswers(const std::string& address) {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = "http://" + address + "/api/scanner/status";
  request.timeouts = {1000, 1};
  return scanner_api::SendHttp(request).status == 200;
}

SimulatorProcess::SimulatorProcess(const std::string& program, const std::string& scenarioFile) {
  // Freed at once so the simulator can bind it.
  const std::string port = std::to_string(test_support::UnusedLoopbackPort().Port());
  address_ = "127.0.0.1:" + port;
  const char* args[] = {program.c_str(), "--quiet", "--port", port.c_str(), "--scenario", scenarioFile.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A failed spawn leaves pid_ at 0, which skips the wait below, makes Running false and makes the
  // destructor do nothing.
  if (posix_spawn(&pid_, program.c_str(), &quiet, nullptr, const_cast<char**>(args), environ) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&quiet);
  const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Returns at the deadline even if the simulator never answered, so Running reports only that the
  // spawn succeeded.
  while (pid_ != 0 && !SimulatorAnswers(address_) && std::chrono::steady_clock::now() < ready)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

SimulatorProcess::~SimulatorProcess() {
  if (pid_ == 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace bench
