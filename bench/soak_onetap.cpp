// Onetap's side of the soak: the run panel's logic with the program's own waits, whose big
// button is pressed again after every job; a window stand-in records its pop-ups.
#include <functional>
#include <mutex>
#include <utility>

#include "bench/soak_run.h"
#include "onetap/run_commands_model.h"

namespace soak {

namespace {

class PopUpRecorder : public onetap::JobUiPort {
 public:
  // Set for a job in which the user presses Stop as soon as the scan has started (the second
  // "Starting Scanning": the first comes with the session), so that the stop request meets a
  // scanner that scans; runs on the job's thread.
  std::function<void()> pressStop;
  int startsShown = 0;
  void ReportStatus(const std::string& text) override {
    if (pressStop && text == "Starting Scanning" && ++startsShown == 2) std::exchange(pressStop, nullptr)();
  }
  void WriteLog(const std::string&) override {}
  void EnableScannerNameInput(bool) override {}
  void ShowJobRunning(bool) override {}
  // The disk that fills now and then: the user frees it and retries.
  std::shared_ptr<FillingDisk> disk = std::make_shared<FillingDisk>();
  bool AskRetryOrDiscard(const std::string&, const std::string&) override {
    disk->Free();
    return true;
  }
  void PageSaved(long long, const std::string&) override { disk->PageSaved(); }
  void PopUp(const std::string& title, const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    popUps_.push_back(title + ": " + text);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(popUps_, {});
  }

 private:
  std::mutex lock_;
  std::vector<std::string> popUps_;
};

class OnetapDriver : public JobDriver {
 public:
  OnetapDriver(const std::string& address, const fs::path& folder, int stopEvery, int diskFullEvery)
      : stopEvery_(stopEvery),
        diskFullEvery_(diskFullEvery),
        port_(std::make_shared<PopUpRecorder>()),
        panel_(std::make_shared<onetap::RunCommandsModel>((folder.parent_path() / "Onetap.pkl").string(), [] {
          onetap::JobTiming timing;  // the program's own waits
          timing.retryWait = RetryWait();
          return timing;
        }())) {
    panel_->SetUiPort(port_);
    panel_->SetFileSystemCalls(FillingDisk::CallsOf(port_->disk));
    panel_->OnScannerNameTxt(address);
    panel_->OnDomainTxt("");
    panel_->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = folder.string(); });
  }

  std::string Staged() const override {
    return "the disk filled in " + std::to_string(port_->disk->fills) + " jobs; the user was asked and retried each time";
  }

  bool RunJob(JobRecord& job, std::chrono::milliseconds limit) override {
    port_->Take();
    ++jobs_;
    port_->pressStop = nullptr;
    port_->startsShown = 0;
    port_->disk->Arm(diskFullEvery_ > 0 && jobs_ % diskFullEvery_ == 0);
    if (stopEvery_ > 0 && jobs_ % stopEvery_ == 0)
      port_->pressStop = [panel = panel_.get()] { panel->OnStartTheMess(); };
    if (!panel_->OnStartTheMess()) return false;
    if (!panel_->WaitForJobEnd(limit)) {
      panel_->AbandonJob();
      return false;
    }
    job.ended = true;
    job.popUps = port_->Take();
    job.stamp = panel_->Fields().scanTimeStamp;
    return true;
  }

 private:
  const int stopEvery_;
  const int diskFullEvery_;
  long jobs_ = 0;
  std::shared_ptr<PopUpRecorder> port_;
  std::shared_ptr<onetap::RunCommandsModel> panel_;
};

}  // namespace

std::unique_ptr<JobDriver> MakeOnetapDriver(const std::string& address, const fs::path& folder, int stopEvery,
                                            int diskFullEvery) {
  return std::make_unique<OnetapDriver>(address, folder, stopEvery, diskFullEvery);
}

}  // namespace soak
