// Capform's side of the soak: one engine, as after one connection, whose Scan is pressed
// again after every job; its events stand for the window.
#include <condition_variable>
#include <mutex>

#include "bench/soak_run.h"
#include "request_rules/retry_rule.h"
#include "scan_engine/scan_engine.h"
#include "scanner_api/ui_events.h"

namespace soak {

namespace {

class CapformDriver : public JobDriver {
 public:
  CapformDriver(const std::string& address, const fs::path& folder, int diskFullEvery)
      : events_(std::make_shared<Events>()), disk_(std::make_shared<FillingDisk>()), diskFullEvery_(diskFullEvery) {
    auto events = events_;
    scan_engine::EngineTiming timing;  // the program's own waits
    timing.retryWait = RetryWait();
    engine_ = scan_engine::ScanningApp::Create(
        address, folder.string(), "image-%T-%d",
        [events](const std::string& event, const std::vector<std::string>& data) { events->Take(event, data); },
        timing);
    // As the window does: a note beside the pages, and a question when a page cannot be written.
    engine_->SetSessionNoteProgram("Capform");
    auto disk = disk_;
    engine_->SetPageSavedObserver([disk](const scan_engine::SavedPage&) { disk->PageSaved(); });
    engine_->SetFileSystemCalls(FillingDisk::CallsOf(disk));
    engine_->SetDiskFaultHandler([disk](const scan_engine::DiskFault&) {
      disk->Free();  // the user makes room and retries
      return scan_engine::DiskFaultChoice::Retry;
    });
  }

  bool RunJob(JobRecord& job, std::chrono::milliseconds limit) override {
    events_->Reset();
    ++jobs_;
    disk_->Arm(diskFullEvery_ > 0 && jobs_ % diskFullEvery_ == 0);
    engine_->StartScanning(false);
    if (!events_->WaitForCompletion(limit)) return false;
    // The completion event is the job's last act but one: let its thread end too.
    scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30));
    job.ended = true;
    job.popUps = events_->PopUps();
    // The job's file names: the pattern with this job's stamp; "image-" STAMP "-0.x".
    const std::string name = fs::path(engine_->GetFileName(0, "x")).filename().string();
    job.stamp = name.substr(6, name.size() - 6 - 4);
    return true;
  }

  std::string Staged() const override {
    return "the disk filled in " + std::to_string(disk_->fills) + " jobs; the user was asked and retried each time";
  }

  // The frame ends an open session when the program closes.
  void Close() override { engine_->EndScan(); }

 private:
  struct Events {
    void Take(const std::string& event, const std::vector<std::string>& data) {
      std::lock_guard<std::mutex> guard(lock);
      if (event == scanner_api::EVENT_POPUP_ERROR)
        popUps.push_back((data.size() > 0 ? data[0] : "") + ": " + (data.size() > 1 ? data[1] : ""));
      if (event == scanner_api::EVENT_SCAN_COMPLETED) {
        completed = true;
        done.notify_all();
      }
    }
    void Reset() {
      std::lock_guard<std::mutex> guard(lock);
      popUps.clear();
      completed = false;
    }
    bool WaitForCompletion(std::chrono::milliseconds limit) {
      std::unique_lock<std::mutex> guard(lock);
      return done.wait_for(guard, limit, [this] { return completed; });
    }
    std::vector<std::string> PopUps() {
      std::lock_guard<std::mutex> guard(lock);
      return popUps;
    }
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    std::vector<std::string> popUps;
  };

  std::shared_ptr<Events> events_;
  std::shared_ptr<FillingDisk> disk_;
  const int diskFullEvery_;
  long jobs_ = 0;
  std::shared_ptr<scan_engine::ScanningApp> engine_;
};

}  // namespace

std::chrono::milliseconds& RetryWait() {
  static std::chrono::milliseconds wait = request_rules::RETRY_WAIT;
  return wait;
}

std::unique_ptr<JobDriver> MakeCapformDriver(const std::string& address, const fs::path& folder, int diskFullEvery) {
  return std::make_unique<CapformDriver>(address, folder, diskFullEvery);
}

}  // namespace soak
