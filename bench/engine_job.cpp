// One Capform job of many large pages with the program's own one-second polling, against
// the simulator run as a process of its own (so that its stored pages do not count in our
// memory): job wall time beyond the scan time, and the engine's peak memory.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "capform/scan_engine.h"
#include "scanner_api/http_transport.h"
#include "tests/scanner_api/unused_port.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// VmHWM of this process in kB (peak resident set so far).
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

bool Answers(const std::string& address) {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = "http://" + address + "/api/scanner/status";
  request.timeouts = {1, 1};
  return scanner_api::SendHttp(request).status == 200;
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::stoi(argv[1]) : 200;
  const size_t pageBytes = argc > 2 ? std::stoul(argv[2]) : 1024 * 1024;
  const int intervalMs = argc > 3 ? std::stoi(argv[3]) : 20;
  scanner_api::InitHttpOnce();

  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("bench-engine-job-" + std::to_string(::getpid()));
  fs::create_directories(folder / "scan");
  const fs::path scenarioFile = folder / "scenario.json";
  std::ofstream(scenarioFile) << "{\"pages\": " << pages << ", \"interval\": " << intervalMs / 1000.0
                              << ", \"imageBytes\": " << pageBytes << ", \"recordLimit\": 256}\n";

  const int port = test_support::UnusedLoopbackPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const std::string portText = std::to_string(port);
  const std::string scenarioText = scenarioFile.string();
  const char* simArgs[] = {SCANNER_SIM_PATH, "--quiet", "--port", portText.c_str(), "--scenario", scenarioText.c_str(),
                           nullptr};
  pid_t simulator = 0;
  if (posix_spawn(&simulator, SCANNER_SIM_PATH, nullptr, nullptr, const_cast<char**>(simArgs), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", SCANNER_SIM_PATH);
    return 1;
  }
  const auto ready = Clock::now() + std::chrono::seconds(15);
  while (!Answers(address) && Clock::now() < ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::mutex lock;
  std::condition_variable done;
  bool completed = false;
  int popups = 0;
  auto engine = capform::ScanningApp::Create(
      address, (folder / "scan").string(), "image-%T-%d", [&](const std::string& event, const std::vector<std::string>&) {
        std::lock_guard<std::mutex> guard(lock);
        if (event == scanner_api::EVENT_POPUP_ERROR) ++popups;
        if (event == scanner_api::EVENT_SCAN_COMPLETED) {
          completed = true;
          done.notify_all();
        }
      });

  const long peakBefore = PeakResidentKb();
  const auto start = Clock::now();
  engine->StartScanning(false);
  {
    std::unique_lock<std::mutex> guard(lock);
    done.wait_for(guard, std::chrono::minutes(5), [&] { return completed; });
  }
  const auto wall = Clock::now() - start;
  capform::ScanningApp::WaitForAllThreads(std::chrono::minutes(1));
  const long peakAfter = PeakResidentKb();

  ::kill(simulator, SIGTERM);
  ::waitpid(simulator, nullptr, 0);
  size_t files = 0, bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder / "scan")) {
    ++files;
    bytes += entry.file_size();
  }
  fs::remove_all(folder);

  const double wallS = std::chrono::duration<double>(wall).count();
  const double scanS = pages * intervalMs / 1000.0;  // the simulator scans one page per interval
  std::printf("pages: %d of %zu bytes, one every %d ms; files saved: %zu (%.1f MB); pop-ups: %d\n", pages, pageBytes,
              intervalMs, files, static_cast<double>(bytes) / 1048576.0, popups);
  std::printf("job wall time: %.3f s; simulator scan time: %.3f s\n", wallS, scanS);
  std::printf("job time beyond scanning: %.3f s (goal <= 2.5 s)\n", wallS - scanS);
  std::printf("peak resident memory of the engine's process (VmHWM): before job %ld kB, after job %ld kB, growth %ld kB\n",
              peakBefore, peakAfter, peakAfter - peakBefore);
  return completed && files == static_cast<size_t>(pages) && popups == 0 ? 0 : 1;
}
