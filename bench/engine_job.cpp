// Capform's engine job, Onetap's job and a plain sequential libcurl download loop, side by side
// over the same pages: each job against a fresh scanner-sim run as a process of its own (its
// stored pages do not count in our memory), with the programs' own one-second polling.
// Figures per job: wall time beyond the scan time, peak resident memory above idle, pages saved.
// Every page is synced to stable storage before its delete, as in the programs; --no-sync
// measures the engine without that, to show what it costs.
//   bench_engine_job [--threads N] [--capform-only] [--no-sync] [PAGES PAGE_BYTES INTERVAL_MS]...
//   (default: the engine's own bound; 200 1048576 20  201 1048576 20  2000 1048576 20; 201 pages
//   scan for 4.02 s, so the drain does not hang on where the one-second poll happens to fall)
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "scan_engine/scan_engine.h"
#include "onetap/run_commands_model.h"
#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Run {
  int pages;
  size_t pageBytes;
  int intervalMs;
};

// One scanner-sim process for one job.
// A simulator of its own for each job, so that every client meets the same scanner.
class Simulator : public bench::SimulatorProcess {
 public:
  Simulator(const Run& run, const fs::path& folder)
      : bench::SimulatorProcess(SCANNER_SIM_PATH, WriteScenario(run, folder)) {}

 private:
  static std::string WriteScenario(const Run& run, const fs::path& folder) {
    const fs::path scenario = folder / "scenario.json";
    std::ofstream(scenario) << "{\"pages\": " << run.pages << ", \"intervalMs\": " << run.intervalMs
                            << ", \"imageBytes\": " << run.pageBytes << ", \"recordLimit\": 256}\n";
    return scenario.string();
  }
};

struct Outcome {
  bool ended = false;
  int problems = 0;  // pop-ups, failed requests
  double drainS = -1;  // Capform: from the first "Done Scanning" status line to the end of the job
};

std::size_t downloadThreads = scan_engine::DOWNLOAD_THREADS;
bool fileSync = true;

Outcome CapformJob(const std::string& address, const fs::path& out) {
  std::mutex lock;
  std::condition_variable done;
  Outcome outcome;
  std::optional<Clock::time_point> doneScanning;
  auto engine = scan_engine::ScanningApp::Create(
      address, out.string(), "image-%T-%d", [&](const std::string& event, const std::vector<std::string>& data) {
        std::lock_guard<std::mutex> guard(lock);
        if (event == scanner_api::EVENT_POPUP_ERROR) ++outcome.problems;
        if (event == scanner_api::EVENT_STATUS_UPDATE && !doneScanning && !data.empty() &&
            data[0].rfind("Scanner State: Done Scanning", 0) == 0) {
          doneScanning = Clock::now();
        }
        if (event == scanner_api::EVENT_SCAN_COMPLETED) {
          outcome.ended = true;
          if (doneScanning) outcome.drainS = std::chrono::duration<double>(Clock::now() - *doneScanning).count();
          done.notify_all();
        }
      },
      [] {
        scan_engine::EngineTiming timing;  // the program's one-second waits
        timing.downloadThreads = downloadThreads;
        return timing;
      }());
  if (!fileSync) engine->SetFileSync([](int, const std::string&) { return 0; });
  engine->StartScanning(false);
  std::unique_lock<std::mutex> guard(lock);
  done.wait_for(guard, std::chrono::minutes(10), [&] { return outcome.ended; });
  return outcome;
}

Outcome OnetapJob(const std::string& address, const fs::path& out, const fs::path& folder) {
  auto panel = std::make_shared<onetap::RunCommandsModel>((folder / "Onetap.pkl").string());  // one-second waits
  panel->OnScannerNameTxt(address);
  panel->OnDomainTxt("");
  panel->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = out.string() + "/"; });
  Outcome outcome;
  outcome.ended = panel->OnStartTheMess() && panel->WaitForJobEnd(std::chrono::minutes(10));
  return outcome;
}

// The reference: one libcurl easy handle per request, each page fetched into its file as soon
// as the scanner has it, one after another.
struct Curl {
  static size_t Keep(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
  }
  static size_t ToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
  }
  // Status code; the body into `text` or `file`.
  static long Send(const std::string& method, const std::string& url, std::string* text, std::FILE* file = nullptr) {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (method == "POST") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    } else if (method != "GET") {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    std::string ignored;
    if (file) {
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ToFile);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, file);
    } else {
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Keep);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, text ? text : &ignored);
    }
    long status = 0;
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    return status;
  }
};

Outcome CurlLoop(const std::string& address, const fs::path& out, int pages) {
  Outcome outcome;
  const std::string api = "http://" + address + "/api/session";
  std::string text;
  if (Curl::Send("POST", api, &text) != 200) return outcome;
  scanner_api::Json reply;
  if (!scanner_api::TryParseJson(text, reply) || !reply.contains("SessionId")) return outcome;
  const std::string session = "?SessionId=" + reply["SessionId"].get<std::string>();
  Curl::Send("POST", api + "/StartScan" + session, nullptr);
  long scanned = 0;
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  for (int n = 1; n <= pages && Clock::now() < deadline; ++n) {
    while (scanned < n && Clock::now() < deadline) {
      text.clear();
      if (Curl::Send("GET", api + "/status" + session, &text) == 200 && scanner_api::TryParseJson(text, reply)) {
        scanned = reply["Status"].value("NumImagesScanned", 0L);
      }
      if (scanned < n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const fs::path file = out / ("image-" + std::to_string(n) + ".jpg");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    const long status = f ? Curl::Send("GET", api + "/image/" + std::to_string(n) + session, nullptr, f) : 0;
    if (f) std::fclose(f);
    if (status != 200 || Curl::Send("DELETE", api + "/image/" + std::to_string(n) + session, nullptr) != 200) {
      ++outcome.problems;
    }
  }
  Curl::Send("DELETE", api + session, nullptr);
  outcome.ended = true;
  return outcome;
}

bool Measure(const Run& run, const std::string& name, const std::function<Outcome(const std::string&, const fs::path&, const fs::path&)>& job) {
  const fs::path folder = fs::temp_directory_path() / ("bench-engine-job-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "out");
  bool ok = false;
  {
    Simulator simulator(run, folder);
    if (!simulator.Running()) {
      std::fprintf(stderr, "cannot start %s\n", SCANNER_SIM_PATH);
      return false;
    }
    const double loadBefore = bench::LoadAverage();
    const long idle = bench::StatusKiB("VmRSS:");
    bench::ResetPeak();
    const auto start = Clock::now();
    const Outcome outcome = job(simulator.Address(), folder / "out", folder);
    const double wallS = std::chrono::duration<double>(Clock::now() - start).count();
    scan_engine::ScanningApp::WaitForAllThreads(std::chrono::minutes(1));
    const long peak = bench::StatusKiB("VmHWM:");
    const double loadAfter = bench::LoadAverage();

    size_t files = 0, bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder / "out")) {
      files += entry.path().extension() != ".part";
      bytes += entry.file_size();
    }
    const double scanS = run.pages * run.intervalMs / 1000.0;  // one page per interval
    const bool whole = files == static_cast<size_t>(run.pages) && bytes >= files * run.pageBytes;
    std::printf("  %-23s wall %8.3f s  beyond scanning %6.3f s  peak above idle %6.1f MiB  pages %zu/%d%s%s  load %.1f-%.1f",
                name.c_str(), wallS, wallS - scanS, (peak - idle) / 1024.0, files, run.pages,
                outcome.problems ? " PROBLEMS" : "", outcome.ended ? "" : " DID NOT END", loadBefore, loadAfter);
    if (outcome.drainS >= 0) std::printf("  (drain after \"Done Scanning\" %.3f s)", outcome.drainS);
    std::printf("\n");
    std::fflush(stdout);
    ok = outcome.ended && whole && outcome.problems == 0;
  }
  fs::remove_all(folder);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  scanner_api::InitHttpOnce();
  std::vector<Run> runs;
  int first = 1;
  bool capformOnly = false;
  while (first < argc && std::string(argv[first]).rfind("--", 0) == 0) {
    const std::string option = argv[first++];
    if (option == "--threads" && first < argc) downloadThreads = std::stoul(argv[first++]);
    if (option == "--capform-only") capformOnly = true;
    if (option == "--no-sync") fileSync = false;
  }
  for (int i = first; i + 2 < argc; i += 3) runs.push_back({std::stoi(argv[i]), std::stoul(argv[i + 1]), std::stoi(argv[i + 2])});
  if (runs.empty()) runs = {{200, 1 << 20, 20}, {201, 1 << 20, 20}, {2000, 1 << 20, 20}};
  std::printf("download threads per Capform engine: %zu; Capform's page files synced before delete: %s\n",
              downloadThreads, fileSync ? "yes" : "no (--no-sync)");
  bool ok = true;
  for (const Run& run : runs) {
    std::printf("%d pages of %zu bytes, one every %d ms (scan time %.3f s)\n", run.pages, run.pageBytes, run.intervalMs,
                run.pages * run.intervalMs / 1000.0);
    ok &= Measure(run, "Capform engine job", [](const std::string& a, const fs::path& out, const fs::path&) {
      return CapformJob(a, out);
    });
    if (capformOnly) continue;
    ok &= Measure(run, "Onetap job", [](const std::string& a, const fs::path& out, const fs::path& folder) {
      return OnetapJob(a, out, folder);
    });
    ok &= Measure(run, "sequential libcurl loop", [&run](const std::string& a, const fs::path& out, const fs::path&) {
      return CurlLoop(a, out, run.pages);
    });
  }
  return ok ? 0 : 1;
}
