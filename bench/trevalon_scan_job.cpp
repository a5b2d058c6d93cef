// One job of many large pages, three ways, each in a process of its own against a fresh
// scanner-sim process: a plain sequential libcurl loop (the reference), Capform's engine, and
// the trevalon-scan program. For each: wall time beyond the simulator's scan time, and peak
// resident memory above the same client doing nothing but a status request.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "bench/bench_process.h"
#include "scan_engine/scan_engine.h"
#include "scanner_api/http_transport.h"

// RunChild hands this environment to each client process.
extern char** environ;


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- The plain libcurl loop --------------------------------------------------------------

size_t ToString(char* data, size_t size, size_t count, void* out) {
  // Returns the byte count it was given; libcurl takes any other value as an error and stops the
  // transfer.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t ToFile(char* data, size_t size, size_t count, void* out) {
  // fwrite counts items, so multiplying by size gives bytes; a short write returns less and
  // libcurl aborts the transfer.
  return std::fwrite(data, size, count, static_cast<std::FILE*>(out)) * size;
}

// One request; the body goes to `file` when given, else to `body`. Returns the status (0: none).
long Curl(const std::string& method, const std::string& url, const std::string& send, std::string* body,
          std::FILE* file = nullptr) {
  CURL* curl = curl_easy_init();
  // An empty "Content-Type:" removes the header libcurl would add for a body, and an empty
  // "Expect:" keeps it from waiting for a 100-continue reply.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type:");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer rather than a copy, so `send` must live until curl_easy_perform
  // returns, as it does within this call. An empty string still sends a zero-length body.
  if (method != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, send.c_str());
  if (file) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  } else {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
  }
  long status = 0;
  // A transport failure leaves status 0, which callers treat as neither 200 nor 404.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

int CurlLoop(const std::string& address, const fs::path& folder, int pages, bool idle) {
  const std::string base = "http://" + address + "/api/";
  std::string body;
  // The idle run makes one status request, so its peak memory shows a client that is loaded but
  // transfers no pages.
  if (idle) return Curl("GET", base + "scanner/status", "", &body) == 200 ? 0 : 1;
  if (Curl("POST", base + "session", "{\"OcpUserName\": \"bench\"}", &body) != 200) return 1;
  // The session id from the reply goes as a query parameter on every later request.
  const std::string query = "?SessionId=" + nlohmann::json::parse(body)["SessionId"].get<std::string>();
  if (Curl("POST", base + "session/StartScan" + query, "", &body) != 200) return 1;
  for (int n = 1; n <= pages; ++n) {
    const std::string image = base + "session/image/" + std::to_string(n) + query;
    const fs::path path = folder / ("page-" + std::to_string(n) + ".jpg");
    while (true) {  // 404 until the scanner has scanned page n
      // The file is reopened with "wb" on each try, so a 404 body written by an earlier try is cut
      // away.
      std::FILE* file = std::fopen(path.c_str(), "wb");
      const long status = Curl("GET", image, "", nullptr, file);
      std::fclose(file);
      if (status == 200) break;
      // Any other status, including 0 for no reply, ends this client with exit status 1.
      if (status != 404) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Each page is deleted on the scanner once saved, before page n+1 is polled.
    Curl("DELETE", image, "", &body);
  }
  Curl("DELETE", base + "session" + query, "", &body);
  return 0;
}

// --- Capform's engine ---------------------------------------------------------------------

int EngineJob(const std::string& address, const fs::path& folder, bool idle) {
  // The event callback is guarded by `lock`, and the wait uses a predicate, so a wakeup before the
  // completed event does not end it.
  std::mutex lock;
  std::condition_variable done;
  bool completed = false;
  auto engine = scan_engine::ScanningApp::Create(address, folder.string(), "image-%T-%d",
                                             [&](const std::string& event, const std::vector<std::string>&) {
                                               std::lock_guard<std::mutex> guard(lock);
                                               if (event == scanner_api::EVENT_SCAN_COMPLETED) {
                                                 completed = true;
                                                 done.notify_all();
                                               }
                                             });
  if (idle) return engine->GetScannerInfo().success ? 0 : 1;
  engine->StartScanning(false);
  {
    std::unique_lock<std::mutex> guard(lock);
    // Waits at most five minutes; on time-out `completed` stays false and the client exits 1.
    done.wait_for(guard, std::chrono::minutes(5), [&] { return completed; });
  }
  // Waits up to one minute more for the engine's threads before the process returns.
  scan_engine::ScanningApp::WaitForAllThreads(std::chrono::minutes(1));
  return completed ? 0 : 1;
}

// --- The runs -----------------------------------------------------------------------------

struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  int exitCode = -1;
};

ChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The copy gives non-const strings whose data() can go into argv.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdout is discarded; a client's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  // When spawning fails, the run keeps exitCode -1 and zero seconds.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  // A child ended by a signal reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}


// Counts only .jpg files, so any other file a client writes does not count as a page.
size_t FilesIn(const fs::path& folder) {
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".jpg" ? 1 : 0;
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  scanner_api::InitHttpOnce();
  // With --client, this binary runs one in-process client: argv[3] is the address, argv[4] the
  // folder, and argv[5] a page count or "idle".
  if (argc >= 6 && std::string(argv[1]) == "--client") {
    const std::string client = argv[2];
    const bool idle = std::string(argv[5]) == "idle";
    if (client == "curl") return CurlLoop(argv[3], argv[4], idle ? 0 : std::stoi(argv[5]), idle);
    // Any client name other than "curl" runs the engine.
    return EngineJob(argv[3], argv[4], idle);
  }
  const int pages = argc > 1 ? std::stoi(argv[1]) : 200;
  const size_t pageBytes = argc > 2 ? std::stoul(argv[2]) : 1024 * 1024;
  const int intervalMs = argc > 3 ? std::stoi(argv[3]) : 20;
  // The time the simulator needs just to produce the pages; for example, 200 pages every 20 ms is
  // 4 s, subtracted from each wall time.
  const double scanS = pages * intervalMs / 1000.0;

  const fs::path root = fs::temp_directory_path() / ("bench-trevalon-scan-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path scenario = root / "scenario.json";
  // The interval is written in seconds, so 20 ms becomes 0.02.
  std::ofstream(scenario) << "{\"pages\": " << pages << ", \"interval\": " << intervalMs / 1000.0
                          << ", \"imageBytes\": " << pageBytes << ", \"recordLimit\": 256}\n";

  std::printf("pages: %d of %zu bytes, one every %d ms (scan time %.3f s)\n", pages, pageBytes, intervalMs, scanS);
  std::printf("%-14s %9s %16s %7s %14s %12s %14s\n", "client", "wall (s)", "beyond scan (s)", "files", "peak RSS (kB)",
              "idle (kB)", "above idle (kB)");
  bool ok = true;
  // The bench's own path, so the curl and engine clients run as fresh processes of this binary.
  const std::string self = fs::canonical("/proc/self/exe").string();
  for (const std::string client : {"libcurl loop", "Capform engine", "trevalon-scan"}) {
    const fs::path folder = root / client;
    fs::create_directories(folder);
    const bench::SimulatorProcess sim(SCANNER_SIM_PATH, scenario.string());  // fresh for each client
    std::vector<std::string> job, idle;
    if (client == "trevalon-scan") {
      job = {TREVALON_SCAN_PATH, sim.Address(), "scan", "--out", folder.string(), "--quiet"};
      idle = {TREVALON_SCAN_PATH, sim.Address(), "status", "--quiet"};
    } else {
      const std::string mode = client == "libcurl loop" ? "curl" : "engine";
      job = {self, "--client", mode, sim.Address(), folder.string(), std::to_string(pages)};
      idle = {self, "--client", mode, sim.Address(), folder.string(), "idle"};
    }
    // The idle run comes first, against the same simulator, and its peak is subtracted from the
    // job's.
    const ChildRun idleRun = RunChild(idle);
    const ChildRun jobRun = RunChild(job);
    const size_t files = FilesIn(folder);
    // A client passes only with both exit codes 0 and exactly one .jpg per page. A failure makes
    // the bench exit 1, but the table still prints all three rows.
    ok = ok && jobRun.exitCode == 0 && idleRun.exitCode == 0 && files == static_cast<size_t>(pages);
    std::printf("%-14s %9.3f %16.3f %7zu %14ld %12ld %14ld\n", client.c_str(), jobRun.seconds, jobRun.seconds - scanS,
                files, jobRun.peakKb, idleRun.peakKb, jobRun.peakKb - idleRun.peakKb);
  }
  fs::remove_all(root);
  return ok ? 0 : 1;
}
