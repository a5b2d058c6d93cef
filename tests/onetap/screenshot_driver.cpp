// Drives Onetap's window against an in-process simulator and saves screenshots:
//   onetap_screenshot_driver OUTPUT_FOLDER
// It works where a desktop-menu start works (Trevalon Scans/Onetap in the documents folder) of a
// private home: run it through scripts/screenshots-onetap, which gives it an X server
// (scripts/with-xvfb) and that home (scripts/with-shots-home).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "onetap/log_panel.h"
#include "onetap/my_frame.h"
#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "onetap/settings_panel.h"
#include "pages_tab/pages_panel.h"
#include "platform/start_folder.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"
#include "ui_support/round_button.h"

namespace {

// A pop-up would wait for a user who is not there (a failed address check, say): say what it
// was, answer it, and fail the run.
bool dialogSeen = false;
class AnswerEveryDialog : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    std::cerr << "onetap_screenshot_driver: unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\"" << std::endl;
    dialogSeen = true;
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

class DriverApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

// Lets the window paint and queued calls run, for about `ms` milliseconds or until `done`.
template <class Done>
void Pump(int ms, Done done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !done()) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
void Pump(int ms) { Pump(ms, [] { return false; }); }

bool Shoot(wxFrame* frame, const std::filesystem::path& file) {
  frame->Raise();
  frame->Refresh();
  frame->Update();
  Pump(300);
  // GTK 3 has no screen device context to copy from: read the window's pixels through GDK.
  GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
  GdkPixbuf* pixels = window ? gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                          gdk_window_get_height(window))
                             : nullptr;
  bool ok = pixels && gdk_pixbuf_save(pixels, file.string().c_str(), "png", nullptr, nullptr);
  if (pixels) g_object_unref(pixels);
  std::cout << (ok ? "wrote " : "could not write ") << file.string() << std::endl;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: onetap_screenshot_driver OUTPUT_FOLDER" << std::endl;
    return 2;
  }
  // The pictures show the folders of the home it is given, never the user's own.
  const char* home = std::getenv("HOME");
  const char* shotsHome = std::getenv("SHOTS_HOME");
  if (!home || !shotsHome || std::string(home) != shotsHome) {
    std::cerr << "onetap_screenshot_driver: run it through scripts/screenshots-onetap (a home of its own)" << std::endl;
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(out);
  wxApp::SetInstance(new DriverApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // No main loop runs here: an active loop lets Pump() paint and run queued calls.
  wxGUIEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  scanner_api::InitHttpOnce();
  AnswerEveryDialog answerEveryDialog;
  answerEveryDialog.Register();

  sim::Scenario scenario;
  scenario.pages = 6;
  scenario.interval = std::chrono::milliseconds(700);
  scenario.format = "mixed";
  sim::ScannerSimulator simulator(scenario);
  if (simulator.Start() <= 0) return 1;

  // A first start from the menu: its folder, no settings file yet; the address is typed in
  // and "Save Job as One PDF" ticked and applied, as a user would.
  const std::filesystem::path work = platform::MenuStartFolder(platform::DocumentsFolder(), "Onetap");
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);

  auto* frame = new onetap::MyFrame(onetap::FRAME_TITLE);
  frame->Show();
  Pump(800);
  bool ok = Shoot(frame, out / "onetap-start.png");

  onetap::RunCommandsPanel* run = frame->nb->runCommandsPanel;
  run->scannerNameTxt->SetValue(simulator.Address());
  run->domainTxt->SetValue("");
  wxCommandEvent click(wxEVT_BUTTON);
  run->OnCheckScannerAddrBtn(click);
  Pump(300);
  ok &= Shoot(frame, out / "onetap-ready.png");

  onetap::SettingsPanel* settingsTab = frame->nb->settingsPanel;
  settingsTab->saveJobAsPdfCb->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, settingsTab->saveJobAsPdfCb->GetId());
  tick.SetInt(1);
  tick.SetEventObject(settingsTab->saveJobAsPdfCb);
  settingsTab->saveJobAsPdfCb->GetEventHandler()->ProcessEvent(tick);
  wxCommandEvent apply(wxEVT_BUTTON, settingsTab->applyBtn->GetId());
  apply.SetEventObject(settingsTab->applyBtn);
  settingsTab->applyBtn->GetEventHandler()->ProcessEvent(apply);

  run->startBtn->Click();
  Pump(15000, [&] { return simulator.ScannedPageTotal() >= 3; });
  ok &= Shoot(frame, out / "onetap-scanning.png");
  Pump(30000, [&] { return !run->Model()->JobRunning(); });
  Pump(300);
  ok &= Shoot(frame, out / "onetap-done.png");

  frame->nb->SetSelection(2);
  frame->nb->logPanel->logTxt->ShowPosition(0);
  ok &= Shoot(frame, out / "onetap-log.png");
  // The job ran without recognition; the settings tab shows the box ticked, not yet applied.
  frame->nb->SetSelection(1);
  settingsTab->makePdfSearchableCb->SetValue(true);
  wxCommandEvent tickSearchable(wxEVT_CHECKBOX, settingsTab->makePdfSearchableCb->GetId());
  tickSearchable.SetInt(1);
  tickSearchable.SetEventObject(settingsTab->makePdfSearchableCb);
  settingsTab->makePdfSearchableCb->GetEventHandler()->ProcessEvent(tickSearchable);
  Pump(100);
  ok &= Shoot(frame, out / "onetap-settings.png");
  frame->nb->SetSelection(3);
  const pages_tab::PageGrid* grid = frame->nb->pagesPanel->Grid();
  Pump(10000, [&] {
    for (std::size_t i = 0; i < grid->Files().Size(); ++i)
      if (!grid->CellRect(i).IsEmpty() && !grid->HasThumbnail(i)) return false;
    return true;
  });
  ok &= Shoot(frame, out / "onetap-pages.png");

  frame->Close(true);
  Pump(300);
  wxEventLoopBase::SetActive(nullptr);
  answerEveryDialog.Unregister();
  wxEntryCleanup();
  return ok && !dialogSeen ? 0 : 1;
}
