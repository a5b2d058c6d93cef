#pragma once
// Capform's main window: a panel holding the notebook. Closing during a job stops the job
// and waits, saying so, until the job has saved its pages and ended its own session; then
// (or at once when no job runs) it ends a session left open by hand, keeps the
// configuration and saves the settings.
#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

namespace capform {

class AppNotebook;
class InterruptedScans;

class AppFrame : public wxFrame {
 public:
  AppFrame(const wxString& title = "Trevalon Scanning App", const wxSize& size = wxSize(1200, 750));
  ~AppFrame() override;

  void CloseApp(wxCloseEvent& event);

  // What the window says while it waits for a job to finish before closing.
  static std::string ClosingText(long long pendingPages);

  AppNotebook* Notebook = nullptr;

 private:
  void FinishClosing();
  void ShowClosingProgress();

  bool waitingForJob_ = false;
  // Scans a crash or a full disk interrupted, offered once the window is up.
  std::unique_ptr<InterruptedScans> interrupted_;
  wxTimer closingProgress_;
};

}  // namespace capform
