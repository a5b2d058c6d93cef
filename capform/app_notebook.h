#pragma once
// Capform's notebook: owns the four tabs, and "Pages" after them, and is the one place where
// events become changes of the window. Events may come from any thread; they are applied on
// the UI thread.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/defs.h>
#include <wx/notebook.h>

#include "scan_engine/disk_fault.h"
#include "scanner_api/ui_events.h"

class wxSizer;

namespace pages_tab {
class PagesPanel;
}

namespace capform {

class TabScanPanel;
class TabSettingsPanel;
class TabLogPanel;
class TabAboutPanel;

class AppNotebook : public wxNotebook {
 public:
  explicit AppNotebook(wxWindow* parent);
  ~AppNotebook() override;

  // Any thread. Queues the event for ProcessUIEvent and returns; never runs it inline.
  // Dropped once the notebook is gone.
  void NotifyUI(const std::string& event, const std::vector<std::string>& data = {});
  // NotifyUI for the engine: safe to keep and call after the notebook is gone.
  scanner_api::EventFunction UiEventFunction() const;
  // UI thread only.
  void ProcessUIEvent(const std::string& event, const std::vector<std::string>& data);

  void PopUp(const std::string& title, const std::string& message, long style = wxOK | wxICON_INFORMATION);
  // A question with two answers ("Retry" / "Discard", "Yes" / "No"); true for the first. Events
  // that arrive meanwhile wait, as for a pop-up.
  bool Ask(const std::string& title, const std::string& message, const std::string& yes, const std::string& no,
           long icon);
  // For the engine: asks the user what becomes of the pages a disk fault left on the scanner,
  // on the UI thread, while the worker waits. Safe to keep after the notebook is gone: then the
  // session is left open, and its note lets the next start fetch the pages.
  std::function<scan_engine::DiskFaultChoice(const scan_engine::DiskFault&)> DiskFaultHandler() const;
  void UpdateLog(const std::string& text);
  void UpdateStatusText(const std::string& text);
  void UpdateManualUrlText(const std::string& text);
  void EnableControl(wxWindow* control, bool flag);
  void EnableSizerControls(wxSizer* row, bool flag);
  void ShowSizer(wxSizer* row, bool flag);
  void ShowControl(wxWindow* control, bool flag);
  void EnableAllConfigControls(bool flag);
  void RemoveAllConfigControls();
  void ShowCorrectStatusAfterScan();

  // The automatic job started from the scan tab: the started state is applied, and the job
  // counts as running until its completion event has been applied.
  void JobStarted();
  bool JobRunning() const { return jobRunning_; }
  // Runs `then` once, right after the running job's completion has been applied (at once
  // when no job runs). The frame closes this way once the job has gone through its ending.
  void CallWhenJobEnds(std::function<void()> then);
  // Runs `then` once, right after the next completion has been applied and before the one
  // CallWhenJobEnds keeps: the fetch of an interrupted scan puts things back this way.
  void CallAfterCompletion(std::function<void()> then);
  // Whether the scanner has been connected to since the program started (the scan buttons
  // were enabled by a connection, not by the end of a fetch).
  bool Connected() const { return connected_; }
  bool Closing() const { return closing_; }  // the window waits for the job to end, then closes
  // From now on the status line shows `text` (what the closing waits for) instead of the
  // job's own status lines.
  void ShowClosingText(const std::string& text);

  TabScanPanel* TabScan = nullptr;
  TabSettingsPanel* TabSettings = nullptr;
  TabLogPanel* TabLog = nullptr;
  TabAboutPanel* TabAbout = nullptr;
  pages_tab::PagesPanel* TabPages = nullptr;

 private:
  bool ManualMode() const;
  void ApplyEvent(const std::string& event, const std::vector<std::string>& data);
  // A saved page or the job PDF, to the Pages tab alone: nothing else changes, so nothing is frozen.
  void ShowSavedFile(const std::string& event, const std::vector<std::string>& data);
  void ReleaseHeldEvents();

  std::string jobPdfNotice_;  // said after the job's last status line, then forgotten
  std::optional<std::string> statusBeforeRecognition_;  // the line the recognition progress stands in for
  struct Channel;
  std::shared_ptr<Channel> channel_;
  bool popUpShown_ = false;
  // Events that arrived while a pop-up was up, applied in order once it is closed.
  std::deque<std::pair<std::string, std::vector<std::string>>> heldEvents_;
  bool jobRunning_ = false;
  bool connected_ = false;
  std::function<void()> whenJobEnds_;
  std::function<void()> afterCompletion_;
  bool closing_ = false;
  std::string closingText_;
};

}  // namespace capform
