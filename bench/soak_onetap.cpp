// Onetap's side of the soak: the run panel's logic with the program's own waits, whose big
// button is pressed again after every job; a window stand-in records its pop-ups.
#include <mutex>
#include <utility>

#include "bench/soak_run.h"
#include "onetap/run_commands_model.h"

namespace soak {

namespace {

class PopUpRecorder : public onetap::JobUiPort {
 public:
  void ReportStatus(const std::string&) override {}
  void WriteLog(const std::string&) override {}
  void EnableScannerNameInput(bool) override {}
  void ShowJobRunning(bool) override {}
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
  OnetapDriver(const std::string& address, const fs::path& folder)
      : port_(std::make_shared<PopUpRecorder>()),
        panel_(std::make_shared<onetap::RunCommandsModel>((folder.parent_path() / "Onetap.pkl").string(), [] {
          onetap::JobTiming timing;  // the program's own waits
          timing.retryWait = RetryWait();
          return timing;
        }())) {
    panel_->SetUiPort(port_);
    panel_->OnScannerNameTxt(address);
    panel_->OnDomainTxt("");
    panel_->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = folder.string(); });
  }

  bool RunJob(JobRecord& job, std::chrono::milliseconds limit) override {
    port_->Take();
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
  std::shared_ptr<PopUpRecorder> port_;
  std::shared_ptr<onetap::RunCommandsModel> panel_;
};

}  // namespace

std::unique_ptr<JobDriver> MakeOnetapDriver(const std::string& address, const fs::path& folder) {
  return std::make_unique<OnetapDriver>(address, folder);
}

}  // namespace soak
