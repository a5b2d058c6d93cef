// One Capform job of many large pages against the simulator, with the program's own
// one-second polling: job wall time beyond the simulator's scan time, and peak memory.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

#include "capform/scan_engine.h"
#include "simulator/scanner_simulator.h"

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

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::stoi(argv[1]) : 200;
  const size_t pageBytes = argc > 2 ? std::stoul(argv[2]) : 1024 * 1024;
  const int intervalMs = argc > 3 ? std::stoi(argv[3]) : 20;
  scanner_api::InitHttpOnce();

  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("bench-engine-job-" + std::to_string(::getpid()));
  fs::create_directories(folder);

  sim::Scenario scenario;
  scenario.pages = pages;
  scenario.interval = std::chrono::milliseconds(intervalMs);
  scenario.imageBytes = pageBytes;
  scenario.recordLimit = 256;
  sim::ScannerSimulator simulator(scenario);
  if (simulator.Start() <= 0) {
    std::fprintf(stderr, "cannot start the simulator\n");
    return 1;
  }

  std::mutex lock;
  std::condition_variable done;
  bool completed = false;
  int popups = 0;
  auto engine = capform::ScanningApp::Create(
      simulator.Address(), folder.string(), "image-%T-%d",
      [&](const std::string& event, const std::vector<std::string>&) {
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

  size_t files = 0, bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    bytes += entry.file_size();
  }
  fs::remove_all(folder);

  const double wallS = std::chrono::duration<double>(wall).count();
  const double scanS = std::chrono::duration<double>(simulator.ScanTime()).count();
  std::printf("pages: %d of %zu bytes, one every %d ms; files saved: %zu (%.1f MB); pop-ups: %d\n", pages, pageBytes,
              intervalMs, files, bytes / 1048576.0, popups);
  std::printf("job wall time: %.3f s; simulator scan time: %.3f s\n", wallS, scanS);
  std::printf("job time beyond scanning: %.3f s (goal <= 2.5 s)\n", wallS - scanS);
  std::printf("peak resident memory (VmHWM): before job %ld kB, after job %ld kB, growth %ld kB\n", peakBefore,
              peakAfter, peakAfter - peakBefore);
  return completed && files == static_cast<size_t>(pages) && popups == 0 ? 0 : 1;
}
