// Onetap's one-button job with the program's own one-second waits, against scanner-sim run
// as a process of its own (its stored pages do not count in our memory): job wall time
// beyond the scan time, and peak memory against idle, for two page sizes.
//   bench_onetap_job [PAGES PAGE_BYTES INTERVAL_MS]...   (default: 100 1048576 20  25 8388608 20)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "onetap/run_commands_model.h"
#include "scanner_api/http_transport.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Measures how long Onetap's one-button job runs past the pages' own scan time, and how far
// resident memory peaks above idle during it, against a separate scanner-sim process. Measure
// writes a scenario into a temporary folder and starts the simulator from it. It points a
// RunCommandsModel at the simulator, with output going to the folder's scans directory, and reads
// VmRSS before the job. It then starts the job, waits up to five minutes, reads VmHWM and counts
// the saved files. main turns argument triples into Run records and measures each one in turn.
struct Run {
  int pages;
  size_t pageBytes;
  int intervalMs;
};

// Returns true only when the job ended within five minutes and the scans folder holds exactly
// run.pages files. If the simulator does not start, it returns false before any job runs. The
// folder is named after the process id, so every run reuses one name, made afresh after the
// previous run's remove_all.
bool Measure(const Run& run) {
  const fs::path folder = fs::temp_directory_path() / ("bench-onetap-job-" + std::to_string(::getpid()));
  fs::create_directories(folder / "scans");
  const fs::path scenarioFile = folder / "scenario.json";
  std::ofstream(scenarioFile) << "{\"pages\": " << run.pages << ", \"intervalMs\": " << run.intervalMs
                              << ", \"imageBytes\": " << run.pageBytes << ", \"recordLimit\": 256}\n";
  const bench::SimulatorProcess simulator(SCANNER_SIM_PATH, scenarioFile.string());
  if (!simulator.Running()) {
    std::fprintf(stderr, "cannot start %s\n", SCANNER_SIM_PATH);
    return false;
  }
  const std::string address = simulator.Address();

  auto panel = std::make_shared<onetap::RunCommandsModel>((folder / "Onetap.pkl").string());  // one-second waits
  panel->OnScannerNameTxt(address);
  panel->OnDomainTxt("");
  panel->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = (folder / "scans").string(); });

  // Idle is read after the panel and its settings exist, so the panel's own setup counts as idle
  // memory rather than job memory.
  const long idle = bench::StatusKiB("VmRSS:");
  bench::ResetPeak();
  const auto start = Clock::now();
  panel->OnStartTheMess();
  // If the job does not end within five minutes, the figures are still printed, but the run counts
  // as failed.
  const bool ended = panel->WaitForJobEnd(std::chrono::minutes(5));
  const double wallS = std::chrono::duration<double>(Clock::now() - start).count();
  const long peak = bench::StatusKiB("VmHWM:");

  size_t files = 0, bytes = 0;
  // Every entry in the folder is counted, so any extra file the job leaves there breaks the
  // equality check at the end.
  for (const auto& entry : fs::directory_iterator(folder / "scans")) {
    ++files;
    bytes += entry.file_size();
  }
  fs::remove_all(folder);

  // For example, 100 pages at 20 ms give 2.0 s; a wall time of 3.1 s then prints ratio 1.55 and
  // 1.100 s beyond scanning.
  const double scanS = run.pages * run.intervalMs / 1000.0;  // one page per interval
  std::printf("%d pages of %zu bytes, one every %d ms: %zu files (%.1f MB)\n", run.pages, run.pageBytes,
              run.intervalMs, files, static_cast<double>(bytes) / 1048576.0);
  std::printf("  job wall time %.3f s, scan time %.3f s, ratio %.2f; beyond scanning %.3f s (goal <= 2.5 s)\n", wallS,
              scanS, wallS / scanS, wallS - scanS);
  std::printf("  resident memory: idle %ld kB, peak during the job %ld kB, above idle %.1f MiB (goal < 32 MiB)\n",
              idle, peak, (peak - idle) / 1024.0);
  return ended && files == static_cast<size_t>(run.pages);
}

}  // namespace

int main(int argc, char** argv) {
  scanner_api::InitHttpOnce();
  std::vector<Run> runs;
  // Arguments are taken three at a time, and a trailing group of one or two is ignored. For
  // example, four arguments give one run.
  for (int i = 1; i + 2 < argc; i += 3) runs.push_back({std::stoi(argv[i]), std::stoul(argv[i + 1]), std::stoi(argv[i + 2])});
  // The two defaults store 100 MiB as 1 MiB pages and 200 MiB as 8 MiB pages.
  if (runs.empty()) runs = {{100, 1 << 20, 20}, {25, 8 << 20, 20}};
  bool ok = true;
  // Uses &= so every run is measured even after one fails; any failure makes the exit code 1.
  for (const Run& run : runs) ok &= Measure(run);
  return ok ? 0 : 1;
}
