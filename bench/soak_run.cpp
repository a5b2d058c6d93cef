#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <tuple>

#include "bench/soak_run.h"
#include "tests/fault_matrix/fault_kinds.h"

namespace soak {

namespace {

std::string SessionIdOf(const std::string& query) {
  const std::string key = "SessionId=";
  const size_t at = query.find(key);
  if (at == std::string::npos) return "";
  const size_t end = query.find('&', at);
  return query.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

sim::Scenario SoakScenario(const Options& options, int stallMs) {
  sim::Scenario scenario;
  scenario.pages = options.pagesPerScan;
  scenario.interval = std::chrono::milliseconds(options.intervalMs);
  scenario.format = "jpeg";
  scenario.recordLimit = 64;  // the soak keeps what it needs through the request listener
  scenario.randomFaults.rate = options.rate;
  scenario.randomFaults.seed = options.seed;
  for (const fault_matrix::FaultKind& kind : fault_matrix::AllFaultKinds(stallMs)) {
    const auto& wanted = options.kinds;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), kind.name) == wanted.end()) continue;
    sim::Fault fault = kind.fault;
    fault.name = kind.name;
    scenario.randomFaults.kinds.push_back(fault);
  }
  if (options.statusMemberFaults) {
    // The scanner's own status with its count going down (other replies are left alone); the
    // count sent as text is in every run's mix below.
    sim::Fault fault;
    fault.kind = "status-member";
    fault.member = "NumImagesScanned";
    fault.form = "offset";
    fault.offset = -1;
    fault.name = "status_count_down";
    scenario.randomFaults.kinds.push_back(fault);
  }
  for (int call = options.lostStopEvery; options.lostStopEvery > 0 && call <= 1000; call += options.lostStopEvery) {
    sim::Fault lost;  // answered as done, not done
    lost.request = "StopScan";
    lost.call = call;
    lost.kind = "json";
    lost.json = sim::Json::object();
    lost.name = "lost_stop";
    scenario.faults.push_back(lost);
  }
  // A firmware that sends one status member in another form: the count as text, or the stored
  // count as text (which only the status line shows).
  for (const char* member : {"NumImagesScanned", "NumImagesStored"}) {
    const std::string name = std::string("status_") + member + "_as_text";
    const auto& wanted = options.kinds;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    sim::Fault fault;
    fault.kind = "status-member";
    fault.member = member;
    fault.form = "text";
    fault.name = name;
    scenario.randomFaults.kinds.push_back(fault);
  }
  // The first StopScan of the run never reaches the scanner (random draws may lose later ones).
  if (options.kinds.empty()) {
    sim::Fault lostStop;
    lostStop.request = "StopScan";
    lostStop.call = 1;
    lostStop.kind = "drop";
    lostStop.name = "stopscan_lost";
    scenario.faults.push_back(lostStop);
  }
  return scenario;
}

// Waits until the wall clock's second differs from `after`: a user cannot press Scan twice
// within one second, and both programs name files by the second their job started.
void NextSecond(std::time_t after) {
  for (int i = 0; i < 250 && std::time(nullptr) == after; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

std::string PageFileName(const std::string& stamp, long number, const std::string& extension) {
  return "image-" + stamp + "-" + std::to_string(number) + "." + extension;
}

RunResult Run(const std::string& program, const Options& options, const fs::path& folder, const DriverMaker& make,
              int stallMs) {
  RunResult result;
  result.program = program;
  result.options = options;
  result.options.stallMs = stallMs;
  result.folder = folder;
  fs::create_directories(folder);

  // What the listener fills, on the server's threads; shared so that a hung job's late
  // requests never reach a dead stack frame.
  struct Seen {
    std::mutex lock;
    std::vector<Clock::time_point> jobStarts;
    std::map<std::string, size_t> sessionJob;
    std::map<std::string, long> endSessionsSent;
    std::map<std::string, int> lastEndSessionStatus;
    long requests = 0;
  };
  auto seen = std::make_shared<Seen>();
  auto simulator = std::make_unique<sim::ScannerSimulator>(SoakScenario(options, stallMs));
  simulator->SetRequestListener([seen](const sim::RecordedRequest& r, int status) {
    std::lock_guard<std::mutex> guard(seen->lock);
    ++seen->requests;
    const std::string id = SessionIdOf(r.query);
    if (id.empty()) return;
    // The job is the one running when the request arrived, not when its reply ended.
    const auto& starts = seen->jobStarts;
    const auto after = std::upper_bound(starts.begin(), starts.end(), r.received);
    const size_t job = after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin() - 1);
    seen->sessionJob.emplace(id, job);
    if (r.operation == "EndSession") {
      ++seen->endSessionsSent[id];
      seen->lastEndSessionStatus[id] = status;
    }
  });
  if (simulator->Start(0) <= 0) {
    std::fprintf(stderr, "soak: the simulator cannot listen on 127.0.0.1\n");
    result.hung = true;
    return result;
  }

  std::unique_ptr<JobDriver> driver = make(simulator->Address(), folder);
  const auto start = Clock::now();
  const auto deadline = start + options.deadline;
  std::time_t lastStart = 0;
  while (simulator->ScannedPageTotal() < options.pages) {
    if (Clock::now() >= deadline) {
      result.deadlineHit = true;
      break;
    }
    NextSecond(lastStart);
    lastStart = std::time(nullptr);
    JobRecord job;
    job.started = Clock::now();
    {
      std::lock_guard<std::mutex> guard(seen->lock);
      seen->jobStarts.push_back(job.started);
    }
    const bool ended = driver->RunJob(job, options.jobLimit);
    job.seconds = std::chrono::duration<double>(Clock::now() - job.started).count();
    result.jobs.push_back(job);
    if (result.jobs.size() % 10 == 0)
      std::fprintf(stderr, "soak %s: %zu jobs, %ld pages scanned, %.0f s\n", program.c_str(), result.jobs.size(),
                   simulator->ScannedPageTotal(), std::chrono::duration<double>(Clock::now() - start).count());
    if (!ended) {
      result.hung = true;
      break;
    }
  }
  if (!result.hung) driver->Close();
  result.staged = driver->Staged();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

  result.pages = simulator->PageLedger();
  result.sessions = simulator->SessionLedger();
  result.faults = simulator->FaultCounts();
  {
    std::lock_guard<std::mutex> guard(seen->lock);
    result.sessionJob = seen->sessionJob;
    result.endSessionsSent = seen->endSessionsSent;
    result.lastEndSessionStatus = seen->lastEndSessionStatus;
    result.requests = seen->requests;
  }
  if (result.hung) {
    // A job still runs and uses both: leave them to the process's end, which follows the report.
    (void)driver.release();
    (void)simulator.release();
  } else {
    simulator->Stop();
  }
  return result;
}

}  // namespace soak
