// capform-shots: pictures of Capform's tabs for the user guide. Starts a simulator on
// 127.0.0.1, runs the window in the folder a desktop-menu start works in (Trevalon Scans/Capform
// in the documents folder of a private home) with a settings.json pointing at it, connects,
// runs one job of mixed pages saved as one PDF too, ticks "Make PDF Searchable" for the
// settings tab's picture, and saves each tab as
// OUTDIR/capform-<tab>.png, then the question a full disk asks as OUTDIR/capform-disk-full.png. Run it through scripts/screenshots-capform, which gives it an X
// server (scripts/with-xvfb) and the private home (scripts/with-shots-home).
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/timer.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "capform/app_frame.h"
#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/tab_scan_panel.h"
#include "capform/tab_settings_panel.h"
#include "pages_tab/pages_panel.h"
#include "platform/start_folder.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The frame's own window as GTK drew it.
bool CaptureWidget(GtkWidget* widget, const std::string& path);

bool Capture(wxWindow* frame, const std::string& path) {
  return CaptureWidget(static_cast<GtkWidget*>(frame->GetHandle()), path);
}

bool CaptureWidget(GtkWidget* widget, const std::string& path) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return false;
  GdkPixbuf* pixels =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  if (!pixels) return false;
  const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

void Click(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

void Tick(wxCheckBox* box) {
  box->SetValue(true);
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(1);
  box->GetEventHandler()->ProcessEvent(event);
}

// Each step runs from a timer inside the real main loop, so every page is painted before
// it is captured.
class ShotsApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc != 2) {
      std::fprintf(stderr, "usage: capform-shots OUTDIR\n");
      return false;
    }
    // The pictures show the folders of the home it is given, never the user's own.
    const char* home = std::getenv("HOME");
    const char* shotsHome = std::getenv("SHOTS_HOME");
    if (!home || !shotsHome || std::string(home) != shotsHome) {
      std::fprintf(stderr, "capform-shots: run it through scripts/screenshots-capform (a home of its own)\n");
      return false;
    }
    outdir_ = fs::absolute(argv[1].utf8_string());
    fs::create_directories(outdir_);
    scanner_api::InitHttpOnce();
    wxInitAllImageHandlers();

    sim::Scenario scenario;
    scenario.pages = 6;
    scenario.interval = 150ms;
    scenario.format = "mixed";
    simulator_ = std::make_unique<sim::ScannerSimulator>(scenario);
    if (simulator_->Start() <= 0) {
      std::fprintf(stderr, "capform-shots: simulator did not start\n");
      return false;
    }
    const fs::path work = platform::MenuStartFolder(platform::DocumentsFolder(), "Capform");
    fs::create_directories(work);
    fs::current_path(work);
    std::ofstream(work / "settings.json")
        << "{\"ScannerAddress\": \"" << simulator_->Address() << "\", \"SaveJobAsPdf\": true}";

    capform::MakeProgramWideObjects();
    frame_ = new capform::AppFrame();
    frame_->Show();
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    timer_.Start(600);
    return true;
  }

  int OnExit() override {
    scan_engine::ScanningApp::WaitForAllThreads(15s);
    capform::ScannerWebApi.reset();
    simulator_.reset();
    return wxApp::OnExit();
  }

  int OnRun() override {
    wxApp::OnRun();
    return rc_;
  }

 private:
  void Step() {
    capform::AppNotebook* notebook = frame_->Notebook;
    const char* tabs[] = {"scan", "settings", "log", "about", "pages"};
    ++step_;
    if (step_ == 1) {
      notebook->TabSettings->ConnectToScanner();
    } else if (step_ == 2) {
      Click(notebook->TabScan->AutomaticStartScanButton);
    } else if (step_ == 3) {
      if (!notebook->TabScan->AutomaticStartScanButton->IsEnabled() && waits_++ < 50) --step_;  // job still running
    } else if (step_ >= 4 && step_ < 4 + 2 * static_cast<int>(std::size(tabs))) {
      const int tab = (step_ - 4) / 2;
      if ((step_ - 4) % 2 == 0) {
        notebook->SetSelection(tab);
        if (notebook->GetCurrentPage() == notebook->TabSettings) Tick(notebook->TabSettings->MakePdfSearchableCheckBox);
      } else if (notebook->GetCurrentPage() == notebook->TabPages && !AllThumbnailsMade() && waits_++ < 100) {
        --step_;  // thumbnails still on their way
      } else {
        const std::string path = (outdir_ / ("capform-" + std::string(tabs[tab]) + ".png")).string();
        if (Capture(frame_, path)) {
          std::printf("%s\n", path.c_str());
        } else {
          std::fprintf(stderr, "capform-shots: could not capture %s\n", path.c_str());
          rc_ = 1;
        }
      }
    } else if (step_ == 4 + 2 * static_cast<int>(std::size(tabs))) {
      // The question a full disk asks, as a job would put it. A timer of its own takes the
      // picture and answers it: this one does not tick again while its handler waits.
      notebook->SetSelection(0);
      dialogTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CaptureQuestion(); });
      dialogTimer_.StartOnce(800);
      scan_engine::DiskFault fault;
      fault.folder = notebook->TabSettings->DestinationDirectory;
      fault.code = ENOSPC;
      fault.reason = std::strerror(ENOSPC);
      fault.pagesOnScanner = 4;
      notebook->Ask(scan_engine::DISK_FAULT_TITLE, scan_engine::DiskFaultText(fault), scan_engine::DISK_FAULT_RETRY,
                    scan_engine::DISK_FAULT_DISCARD, wxICON_ERROR);
    } else {
      timer_.Stop();
      frame_->Close(true);
    }
  }

  void CaptureQuestion() {
    GtkWidget* dialog = ShownMessageDialog();
    const std::string path = (outdir_ / "capform-disk-full.png").string();
    if (dialog && CaptureWidget(dialog, path)) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "capform-shots: could not capture %s\n", path.c_str());
      rc_ = 1;
    }
    if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  }

  // A message box is GTK's own dialog, not a wx window: found among GTK's top-level windows.
  static GtkWidget* ShownMessageDialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item && !found; item = item->next) {
      auto* widget = static_cast<GtkWidget*>(item->data);
      if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_visible(widget)) found = widget;
    }
    g_list_free(windows);
    return found;
  }

  bool AllThumbnailsMade() const {
    const pages_tab::PageGrid* grid = frame_->Notebook->TabPages->Grid();
    for (std::size_t i = 0; i < grid->Files().Size(); ++i)
      if (!grid->CellRect(i).IsEmpty() && !grid->HasThumbnail(i)) return false;
    return true;
  }

  fs::path outdir_;
  std::unique_ptr<sim::ScannerSimulator> simulator_;
  capform::AppFrame* frame_ = nullptr;
  wxTimer timer_;
  wxTimer dialogTimer_;
  int rc_ = 0;
  int step_ = 0;
  int waits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new ShotsApp);
  return wxEntry(argc, argv);
}
