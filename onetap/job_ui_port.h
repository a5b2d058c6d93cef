#pragma once
// What the run panel's logic needs from the window. The window's implementation hands each
// call to the UI thread; a job without a window (closed mid-job) gets one that drops them.
#include <string>

namespace onetap {

class JobUiPort {
 public:
  virtual ~JobUiPort() = default;
  virtual void ReportStatus(const std::string& text) = 0;
  // One log entry; the log tab adds the line feed after it. Dropped while there is no log tab.
  virtual void WriteLog(const std::string& entry) = 0;
  // The scanner name box, the domain box and the check button together.
  virtual void EnableScannerNameInput(bool enable) = 0;
  // The big button: "Abort Scanning" in dark red while a job runs, else "Start Scanning" in green.
  virtual void ShowJobRunning(bool running) = 0;
  // A modal message box; returns once the user has dismissed it.
  virtual void PopUp(const std::string& title, const std::string& text) = 0;
  // Pages cannot be written: true for "Retry", false for "Discard". Returns once answered.
  // Without a window to ask, the session ends as it would have (Discard).
  virtual bool AskRetryOrDiscard(const std::string& /*title*/, const std::string& /*text*/) { return false; }
  // The big button waits for an address check ("Waiting...", disabled).
  virtual void ShowWaiting() {}

  // The Pages tab, which shows the last job's files: emptied when a job starts, then each page
  // as it is saved, and the job PDF once it is written. Nothing to show by default.
  virtual void ClearPages() {}
  virtual void PageSaved(long long /*number*/, const std::string& /*path*/) {}
  virtual void JobPdfSaved(const std::string& /*path*/) {}
};

// Drops everything: the port of a job whose window is gone.
class HeadlessUiPort : public JobUiPort {
 public:
  void ReportStatus(const std::string&) override {}
  void WriteLog(const std::string&) override {}
  void EnableScannerNameInput(bool) override {}
  void ShowJobRunning(bool) override {}
  void PopUp(const std::string&, const std::string&) override {}
};

}  // namespace onetap
