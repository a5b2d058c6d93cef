// A long job through Capform's window with the Pages tab in view, against the same job with the
// tab fed nothing, side by side: the UI thread's longest stall while pages and thumbnails
// arrive, peak memory, and the job's time beyond the scan. Both once with the window as it is
// and once with the Log tab fed nothing, because appending every request's block to the Log tab
// stalled the UI thread by itself. A last job runs with the Log tab in view instead of the Pages
// tab, the log's own worst case.
//   scripts/with-xvfb build/bench/bench_pages_tab_job [PAGES INTERVAL_MS]   (default 2000 10)
// Each job runs in a process of its own (the bench starts itself again), against a scanner-sim
// process of its own, with the program's real one-second status poll.
// Goals, all judged with the window as it is: longest stall with the tab <= 50 ms; peak memory
// with the tab <= 64 MiB above the job without it; time beyond scanning with the tab within
// 1.0 s of the job without it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>

#include "bench/bench_process.h"
#include "capform/app_frame.h"
#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/page_saved_events.h"
#include "capform/tab_log_panel.h"
#include "capform/tab_scan_panel.h"
#include "capform/tab_settings_panel.h"
#include "pages_tab/pages_panel.h"
#include "scanner_api/http_transport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One scanner-sim process, stopped with the object.
class Simulator : public bench::SimulatorProcess {
 public:
  Simulator(int pages, int intervalMs, const fs::path& folder)
      : bench::SimulatorProcess(SCANNER_SIM_PATH, WriteScenario(pages, intervalMs, folder)) {}

 private:
  static std::string WriteScenario(int pages, int intervalMs, const fs::path& folder) {
    const fs::path scenario = folder / "scenario.json";
    std::ofstream(scenario) << "{\"pages\": " << pages << ", \"intervalMs\": " << intervalMs << ", \"recordLimit\": 256}\n";
    return scenario.string();
  }
};

// How long the UI thread takes to run a call handed to it: one call at a time, a new one 5 ms
// after the last has run. The longest wait is the longest stall, kept for each phase of the job
// apart: before its first page is saved (starting a job is the window's own work), while pages
// arrive (first to last page saved), and the job's ending after them.
class StallProbe {
 public:
  enum Phase { kBefore, kPagesArrive, kEnding, kPhases };
  void Start(std::shared_ptr<scan_engine::ScanningApp> engine, long long pages) {
    running_ = true;
    thread_ = std::thread([this, engine, pages] {
      while (running_) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        const auto posted = Clock::now();
        const long long saved = engine->Progress().saved;
        const int phase = saved == 0 ? kBefore : saved < pages ? kPagesArrive : kEnding;
        wxTheApp->CallAfter([this, done, posted, phase] {
          const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
          if (us > longestUs_[phase]) longestUs_[phase] = us;
          if (us > 50000) ++over50_[phase];
          *done = true;
        });
        while (running_ && !*done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  double LongestMs(Phase phase) const { return longestUs_[phase] / 1000.0; }
  int Over50(Phase phase) const { return over50_[phase]; }

 private:
  std::atomic<bool> running_{false};
  std::atomic<long long> longestUs_[kPhases] = {};
  std::atomic<int> over50_[kPhases] = {};
  std::thread thread_;
};

// The child: one job through the window, one line of figures on standard output.
class JobApp : public wxApp {
 public:
  JobApp(bool withTab, bool withLog, bool logInView, int pages, int intervalMs)
      : withTab_(withTab), withLog_(withLog), logInView_(logInView), pages_(pages), intervalMs_(intervalMs) {}

  bool OnInit() override {
    scanner_api::InitHttpOnce();
    std::string pattern = (fs::temp_directory_path() / "bench-pages-tab-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    work_ = pattern;
    simulator_ = std::make_unique<Simulator>(pages_, intervalMs_, work_);
    if (!simulator_->Running()) return false;
    fs::current_path(work_);
    std::ofstream(work_ / "settings.json") << "{\"ScannerAddress\": \"" << simulator_->Address() << "\"}";
    capform::MakeProgramWideObjects();
    frame_ = new capform::AppFrame();
    frame_->Show();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    timer_.Start(100);
    return true;
  }

  int OnExit() override {
    scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30));
    capform::ScannerWebApi.reset();
    simulator_.reset();
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    if (!work_.empty()) fs::remove_all(work_, ignored);
    return wxApp::OnExit();
  }

  int OnRun() override {
    wxApp::OnRun();
    return ok_ ? 0 : 1;
  }

 private:
  void Step() {
    capform::AppNotebook* notebook = frame_->Notebook;
    if (step_ == 0) {
      notebook->TabSettings->ConnectToScanner();
      // Without the tab: the same window and job, but no page ever reaches the tab. Without the
      // log: no request's block reaches the Log tab. An engine made as connecting makes one,
      // with the configuration the controls wrote.
      // The job ends when the engine says so, not when the window has caught up with it.
      const scanner_api::EventFunction forward = notebook->UiEventFunction();
      const bool withLog = withLog_;
      auto jobEnd = jobEnd_;
      scanner_api::EventFunction events = [forward, withLog, jobEnd](const std::string& event,
                                                                     const std::vector<std::string>& data) {
        if (event == scanner_api::EVENT_SCAN_COMPLETED && jobEnd->load() == 0)
          *jobEnd = Clock::now().time_since_epoch().count();
        if (withLog || event != scanner_api::EVENT_UPDATE_LOG) forward(event, data);
      };
      auto engine = scan_engine::ScanningApp::Create(simulator_->Address(), notebook->TabSettings->DestinationDirectory,
                                                     notebook->TabSettings->DestinationFileName, events,
                                                     capform::EngineTimingForNewEngines);
      const scanner_api::Json configuration = capform::ScannerWebApi->ScanConfiguration()["Configuration"];
      for (auto it = configuration.begin(); it != configuration.end(); ++it) engine->SetConfigSetting(it.key(), it.value());
      if (withTab_) engine->SetPageSavedObserver(capform::PageSavedEvents(forward));
      capform::ScannerWebApi = engine;
      notebook->SetSelection(notebook->FindPage(logInView_ ? static_cast<wxWindow*>(notebook->TabLog)
                                                           : static_cast<wxWindow*>(notebook->TabPages)));
      ++step_;
    } else if (step_ == 1) {
      if (!notebook->TabScan->AutomaticStartScanButton->IsEnabled()) return;
      idleKiB_ = bench::StatusKiB("VmRSS");
      bench::ResetPeak();
      loadBefore_ = bench::LoadAverage();
      probe_.Start(capform::ScannerWebApi, pages_);
      start_ = Clock::now();
      wxCommandEvent click(wxEVT_BUTTON, notebook->TabScan->AutomaticStartScanButton->GetId());
      click.SetEventObject(notebook->TabScan->AutomaticStartScanButton);
      notebook->TabScan->AutomaticStartScanButton->GetEventHandler()->ProcessEvent(click);
      ++step_;
    } else if (step_ == 2) {
      if (notebook->JobRunning() && Clock::now() - start_ < std::chrono::minutes(10)) return;
      wallS_ = std::chrono::duration<double>(Clock::time_point(Clock::duration(jobEnd_->load())) - start_).count();
      end_ = Clock::now();
      ++step_;
    } else if (step_ == 3) {
      // Thumbnails of the last pages still arrive for a moment after the job.
      if (Clock::now() - end_ < std::chrono::seconds(1)) return;
      probe_.Stop();
      const long peakKiB = bench::StatusKiB("VmHWM");
      const pages_tab::PageGrid* grid = notebook->TabPages->Grid();
      std::printf("%.3f %.3f %d %.3f %d %.1f %zu %zu %.1f %.1f\n", wallS_, probe_.LongestMs(StallProbe::kPagesArrive),
                  probe_.Over50(StallProbe::kPagesArrive), probe_.LongestMs(StallProbe::kEnding),
                  probe_.Over50(StallProbe::kEnding), (peakKiB - idleKiB_) / 1024.0, grid->Files().Size(),
                  grid->ThumbnailsKept(), loadBefore_, bench::LoadAverage());
      std::fflush(stdout);
      ok_ = !notebook->JobRunning();
      timer_.Stop();
      frame_->Close(true);
    }
  }

  bool withTab_;
  bool withLog_;
  bool logInView_;
  int pages_;
  int intervalMs_;
  fs::path work_;
  std::unique_ptr<Simulator> simulator_;
  capform::AppFrame* frame_ = nullptr;
  wxTimer timer_;
  int step_ = 0;
  long idleKiB_ = 0;
  double loadBefore_ = 0;
  Clock::time_point start_;
  Clock::time_point end_;
  double wallS_ = 0;
  std::shared_ptr<std::atomic<Clock::rep>> jobEnd_ = std::make_shared<std::atomic<Clock::rep>>(0);
  StallProbe probe_;
  bool ok_ = false;
};

struct Figures {
  bool ran = false;
  double wallS = 0, stallMs = 0, endingStallMs = 0, peakMiB = 0, loadBefore = 0, loadAfter = 0;
  int stallsOver50 = 0, endingStallsOver50 = 0;
  std::size_t listed = 0, kept = 0;
};

// This program again, for one job; its one line of figures read back through a pipe.
// log: "log", "no-log" or "log-in-view".
Figures RunChild(const char* self, bool withTab, const std::string& log, int pages, int intervalMs) {
  Figures f;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return f;
  const std::string tab = withTab ? "tab" : "no-tab", pageText = std::to_string(pages), intervalText = std::to_string(intervalMs);
  const char* args[] = {self, "--child", tab.c_str(), log.c_str(), pageText.c_str(), intervalText.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(args), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::FILE* child = ::fdopen(pipeFds[0], "r");
  f.ran = started && child &&
          std::fscanf(child, "%lf %lf %d %lf %d %lf %zu %zu %lf %lf", &f.wallS, &f.stallMs, &f.stallsOver50,
                      &f.endingStallMs, &f.endingStallsOver50, &f.peakMiB, &f.listed, &f.kept, &f.loadBefore,
                      &f.loadAfter) == 10;
  if (child) std::fclose(child);
  int status = 0;
  if (started) ::waitpid(pid, &status, 0);
  f.ran &= started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child") {
    const std::string log = argv[3];
    wxApp::SetInstance(new JobApp(std::string(argv[2]) == "tab", log != "no-log", log == "log-in-view",
                                  std::atoi(argv[4]), std::atoi(argv[5])));
    int wxArgc = 1;
    return wxEntry(wxArgc, argv);
  }
  const int pages = argc == 3 ? std::atoi(argv[1]) : 2000;
  const int intervalMs = argc == 3 ? std::atoi(argv[2]) : 10;
  const double scanS = pages * intervalMs / 1000.0;
  std::printf("%d pages, one every %d ms (scan time %.3f s), Capform's window with the Pages tab in view\n", pages,
              intervalMs, scanS);
  Figures runs[3][2];  // [log fed nothing, as it is, Log tab in view][tab]
  const char* logModes[] = {"no-log", "log", "log-in-view"};
  bool ok = true;
  for (int log : {1, 0, 2}) {
    std::printf("%s\n", log == 1   ? "the window as it is:"
                        : log == 0 ? "the Log tab fed nothing:"
                                   : "the window as it is, the Log tab in view instead of the Pages tab:");
    for (int tab = 0; tab <= (log == 2 ? 0 : 1); ++tab) {
      Figures& f = runs[log][tab] = RunChild(argv[0], tab == 1, logModes[log], pages, intervalMs);
      std::printf("  %-26s", tab ? "with the Pages tab" : "without (tab fed nothing)");
      if (!f.ran) {
        std::printf(" DID NOT RUN\n");
        ok = false;
        continue;
      }
      std::printf(" wall %7.3f s  beyond scanning %6.3f s  longest UI stall while pages arrive %6.1f ms (%d over "
                  "50 ms), in the job's ending %6.1f ms  peak above idle %5.1f MiB  listed %zu  thumbnails kept %zu  "
                  "load %.1f-%.1f\n",
                  f.wallS, f.wallS - scanS, f.stallMs, f.stallsOver50, f.endingStallMs, f.peakMiB, f.listed, f.kept,
                  f.loadBefore, f.loadAfter);
      std::fflush(stdout);
      ok &= !tab || f.listed == static_cast<std::size_t>(pages);
    }
  }
  if (!ok) return 1;
  const double stall = runs[1][1].stallMs;
  const double memory = runs[1][1].peakMiB - runs[1][0].peakMiB;
  const double time = runs[1][1].wallS - runs[1][0].wallS;
  std::printf("longest stall while pages arrive, with the tab %.1f ms (goal <= 50): %s\n",
              stall, stall <= 50 ? "met" : "NOT met");
  std::printf("memory for the tab %.1f MiB (goal <= 64): %s\n", memory, memory <= 64 ? "met" : "NOT met");
  std::printf("time beyond scanning the tab adds %+.3f s (goal <= 1.0): %s\n", time, time <= 1.0 ? "met" : "NOT met");
  return 0;
}
