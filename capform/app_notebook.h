#pragma once
// Capform's notebook: owns the four tabs and is the one place where events become changes
// of the window. Events may come from any thread; they are applied on the UI thread.
#include <memory>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/notebook.h>

#include "scanner_api/ui_events.h"

class wxSizer;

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

  TabScanPanel* TabScan = nullptr;
  TabSettingsPanel* TabSettings = nullptr;
  TabLogPanel* TabLog = nullptr;
  TabAboutPanel* TabAbout = nullptr;

 private:
  bool ManualMode() const;

  std::string jobPdfNotice_;  // said after the job's last status line, then forgotten
  struct Channel;
  std::shared_ptr<Channel> channel_;
};

}  // namespace capform
