#pragma once
// The run panel's side of JobUiPort: every call reaches the panel on the UI thread (at once
// when made there), and nothing reaches it once the panel has been detached or destroyed.
#include <atomic>
#include <functional>

#include "onetap/job_ui_port.h"
#include "ui_support/ui_call.h"

namespace onetap {

class RunCommandsPanel;

class PanelUiPort : public JobUiPort {
 public:
  explicit PanelUiPort(RunCommandsPanel* panel);
  // From now on every call is dropped and a waiting pop-up returns.
  void Detach();

  void ReportStatus(const std::string& text) override;
  void WriteLog(const std::string& entry) override;
  void EnableScannerNameInput(bool enable) override;
  void ShowJobRunning(bool running) override;
  void PopUp(const std::string& title, const std::string& text) override;
  bool AskRetryOrDiscard(const std::string& title, const std::string& text) override;
  void ShowWaiting() override;
  void ClearPages() override;
  void PageSaved(long long number, const std::string& path) override;
  void JobPdfSaved(const std::string& path) override;

 private:
  void Run(std::function<void(RunCommandsPanel*)> fn);

  RunCommandsPanel* panel_;  // used on the UI thread only, and only while attached
  ui_support::UiCallTarget target_;
  std::atomic<bool> detached_{false};
};

}  // namespace onetap
