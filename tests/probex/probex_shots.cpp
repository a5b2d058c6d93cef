// Pictures of Probex's tabs for the user guide: the frame against an in-process simulator
// after a session, a scan, one image, its metadata and the scanner's info, in the folder a menu
// start works in under a home of its own.
//   probex-shots OUTPUT_FOLDER   (through scripts/screenshots-probex: an X server and that home)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "platform/start_folder.h"
#include "probex/my_frame.h"
#include "probex/my_nb.h"
#include "probex/probex_settings.h"
#include "probex/run_commands_panel.h"
#include "probex/scanner_info_panel.h"
#include "simulator/scanner_simulator.h"

namespace probex_shots {

// A pop-up would wait for a user who is not there: say what it was and go on.
class AnswerEveryDialog : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    std::fprintf(stderr, "probex-shots: unexpected dialog \"%s\"\n", dialog->GetTitle().utf8_string().c_str());
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

void Press(wxButton* button) {
  wxCommandEvent press(wxEVT_BUTTON, button->GetId());
  press.SetEventObject(button);
  button->HandleWindowEvent(press);
}

bool SaveWindow(wxWindow* window, const std::string& path) {
  GdkWindow* gdkWindow = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
  if (!gdkWindow) return false;
  GdkPixbuf* pixels =
      gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
  if (!pixels) return false;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", &error, nullptr);
  if (error) g_error_free(error);
  g_object_unref(pixels);
  return saved;
}

class ShotsApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc < 2) {
      std::fprintf(stderr, "usage: probex-shots OUTPUT_FOLDER\n");
      return false;
    }
    // The pictures show the folders of the home it is given, never the user's own.
    const char* home = std::getenv("HOME");
    const char* shotsHome = std::getenv("SHOTS_HOME");
    if (!home || !shotsHome || std::string(home) != shotsHome) {
      std::fprintf(stderr, "probex-shots: run it through scripts/screenshots-probex (a home of its own)\n");
      return false;
    }
    output = std::filesystem::absolute(argv[1].utf8_string()).string();
    std::filesystem::create_directories(output);

    sim::Scenario scenario;
    scenario.pages = 3;
    scenario.interval = std::chrono::milliseconds(20);
    simulator = std::make_unique<sim::ScannerSimulator>(scenario);
    if (simulator->Start(0) <= 0) return false;

    // Where a menu start works, with the images in it as they are when nothing else was chosen;
    // the home, and all in it, goes when the script ends.
    const std::string work = platform::MenuStartFolder(platform::DocumentsFolder(), "Probex");
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    std::string error;
    probex::SaveProbexSettings(probex::PROBEX_SETTINGS_FILE, {simulator->Address(), "", "", "image-%T-", work}, error);

    frame = new probex::MyFrame(nullptr, probex::PROBEX_TITLE);
    frame->Show();
    hook.Register();
    BuildSteps();
    timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    timer.Start(150);
    return true;
  }

  int OnExit() override {
    hook.Unregister();
    return failures == 0 ? 0 : 1;
  }

 private:
  void BuildSteps() {
    auto* nb = frame->nb;
    auto* bench = nb->runCommandsPanel;
    steps = {
        [bench] { Press(bench->noSessionStatusBtn); },
        [bench] { Press(bench->startSessionBtn); },
        [bench] { Press(bench->startScanningBtn); },
        [this] { waitForScan = true; },
        [bench] { Press(bench->getStatusBtn); },
        [bench] { Press(bench->getImageBtn); },
        [bench] { Press(bench->getMetaDataBtn); },
        [nb] { nb->SetSelection(0); },
        [this] { Shot("probex-run-commands.png"); },
        [nb] { nb->SetSelection(1); },
        [this] { Shot("probex-configure-scanner.png"); },
        [nb] { nb->SetSelection(2); },
        [this] { Shot("probex-log.png"); },
        [nb] { nb->SetSelection(3); },
        [this] { Shot("probex-settings.png"); },
        [nb] {
          nb->SetSelection(4);
          Press(nb->scannerInfoPanel->getScannerInfoBtn);
        },
        [this] { Shot("probex-scanner-info.png"); },
        [nb] { nb->SetSelection(5); },
        [this] { Shot("probex-meta-data.png"); },
        [this] {
          frame->Destroy();
          ExitMainLoop();
        },
    };
  }

  void Step() {
    if (waitForScan) {
      if (simulator->ScannedPageTotal() < 3 && ++waitedTicks < 100) return;
      waitForScan = false;
    }
    if (next < steps.size()) steps[next++]();
  }

  void Shot(const std::string& name) {
    const std::string path = output + "/" + name;
    if (SaveWindow(frame, path)) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "probex-shots: could not capture %s\n", path.c_str());
      ++failures;
    }
  }

  std::string output;
  std::unique_ptr<sim::ScannerSimulator> simulator;
  probex::MyFrame* frame = nullptr;
  AnswerEveryDialog hook;
  wxTimer timer;
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  bool waitForScan = false;
  int waitedTicks = 0;
  int failures = 0;
};

}  // namespace probex_shots

wxIMPLEMENT_APP_NO_MAIN(probex_shots::ShotsApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
