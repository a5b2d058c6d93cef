#include "capform/app_frame.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/interrupted_scans.h"
#include "capform/tab_scan_panel.h"
#include "capform/tab_settings_panel.h"

namespace capform {

namespace {
// How often the closing text is brought up to date while pages are saved.
constexpr int kClosingProgressMs = 200;
}  // namespace

AppFrame::AppFrame(const wxString& title, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size), closingProgress_(this) {
  Bind(wxEVT_CLOSE_WINDOW, &AppFrame::CloseApp, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowClosingProgress(); }, closingProgress_.GetId());
  auto* panel = new wxPanel(this);
  Notebook = new AppNotebook(panel);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(Notebook, 1, wxALL | wxEXPAND, 5);
  panel->SetSizer(box);
  Centre();
  // Once the window is up: pages a crash left on the scanner are offered before anything else.
  interrupted_ = std::make_unique<InterruptedScans>(Notebook);
  CallAfter([this] {
    if (!Notebook->Closing() && Notebook->TabSettings) interrupted_->OfferAll(Notebook->TabSettings->DestinationDirectory);
  });
}

AppFrame::~AppFrame() = default;

std::string AppFrame::ClosingText(long long pendingPages) {
  if (pendingPages <= 0) return "Finishing the scan before closing...";
  return "Saving " + std::to_string(pendingPages) + (pendingPages == 1 ? " page" : " pages") + " before closing...";
}

void AppFrame::CloseApp(wxCloseEvent& event) {
  if (waitingForJob_) {
    // The job's ending is already under way; a second request starts no second one.
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
    FinishClosing();
    return;
  }
  auto engine = ScannerWebApi;
  if (engine && Notebook->JobRunning()) {
    // The worker stops the scan, fetches, saves and deletes every page the scanner reports,
    // then ends its own session. Ending the session here would make the scanner drop the
    // pages not yet fetched. The request time-outs bound how long this takes.
    engine->AbortScan();
    if (event.CanVeto()) {
      event.Veto();
      waitingForJob_ = true;
      Notebook->EnableControl(Notebook->TabScan->AutomaticStopScanButton, false);
      ShowClosingProgress();
      closingProgress_.Start(kClosingProgressMs);
      Notebook->CallWhenJobEnds([this] { FinishClosing(); });
      return;
    }
    // A close that cannot wait (the desktop session ends): the job finishes without its
    // window, and the program waits for it before it exits.
  } else if (engine) {
    engine->EndScan();  // ends a session opened by hand, if one is open
  }
  FinishClosing();
}

void AppFrame::ShowClosingProgress() {
  const auto engine = ScannerWebApi;
  Notebook->ShowClosingText(ClosingText(engine ? engine->Progress().pending : 0));
}

void AppFrame::FinishClosing() {
  closingProgress_.Stop();
  if (auto engine = ScannerWebApi) {
    const Json configuration = engine->ScanConfiguration();
    auto settings = configuration.find("Configuration");
    if (settings != configuration.end() && settings->is_object() && !settings->empty()) {
      Notebook->TabSettings->Settings["Configuration"] = *settings;
    }
  }
  Notebook->TabSettings->SaveSettings();
  Destroy();
}

}  // namespace capform
