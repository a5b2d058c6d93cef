// Drives Onetap's window against an in-process simulator and saves screenshots:
//   onetap_screenshot_driver OUTPUT_FOLDER
// Run under an X server (scripts/screenshots-onetap starts a private Xvfb).
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "onetap/log_panel.h"
#include "onetap/my_frame.h"
#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"
#include "ui_support/round_button.h"

namespace {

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
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(out);
  wxApp::SetInstance(new DriverApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // No main loop runs here: an active loop lets Pump() paint and run queued calls.
  wxGUIEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  scanner_api::InitHttpOnce();

  sim::Scenario scenario;
  scenario.pages = 6;
  scenario.interval = std::chrono::milliseconds(700);
  sim::ScannerSimulator simulator(scenario);
  if (simulator.Start() <= 0) return 1;

  // A working folder of its own, with a settings file pointing at the simulator.
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "onetap-screenshots";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  onetap::OnetapSettings settings;
  settings.scannerName = simulator.Address();
  settings.dot = "";
  settings.domain = "";
  settings.outputDestination = (work / "scans").string();
  std::string error;
  onetap::WriteOnetapSettings(onetap::SETTINGS_FILE_NAME, settings, error);

  auto* frame = new onetap::MyFrame(onetap::FRAME_TITLE);
  frame->Show();
  Pump(800);
  bool ok = Shoot(frame, out / "onetap-start.png");

  onetap::RunCommandsPanel* run = frame->nb->runCommandsPanel;
  wxCommandEvent click(wxEVT_BUTTON);
  run->OnCheckScannerAddrBtn(click);
  Pump(300);
  ok &= Shoot(frame, out / "onetap-ready.png");

  run->startBtn->Click();
  Pump(15000, [&] { return simulator.ScannedPageTotal() >= 3; });
  ok &= Shoot(frame, out / "onetap-scanning.png");
  Pump(30000, [&] { return !run->Model()->JobRunning(); });
  Pump(300);
  ok &= Shoot(frame, out / "onetap-done.png");

  frame->nb->SetSelection(2);
  frame->nb->logPanel->logTxt->ShowPosition(0);
  ok &= Shoot(frame, out / "onetap-log.png");
  frame->nb->SetSelection(1);
  ok &= Shoot(frame, out / "onetap-settings.png");

  frame->Close(true);
  Pump(300);
  wxEventLoopBase::SetActive(nullptr);
  wxEntryCleanup();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
