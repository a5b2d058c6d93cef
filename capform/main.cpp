// Capform: the capability-driven scanning application. No command line: everything it
// needs is in "settings.json" in the working folder (its own folder when the menu starts it).
#include <chrono>

#include <wx/app.h>
#include <wx/image.h>

#include "capform/app_frame.h"
#include "capform/app_globals.h"
#include "capform/temp_folder.h"
#include "platform/start_folder.h"
#include "scanner_api/http_transport.h"

class CapformApp : public wxApp {
 public:
  bool OnInit() override {
    scanner_api::InitHttpOnce();
    wxInitAllImageHandlers();
    capform::MakeProgramWideObjects();
    auto* frame = new capform::AppFrame();
    frame->Show();
    return true;
  }

  int OnExit() override {
    // The window closes only after a running job has saved its pages and ended its session.
    // A close that could not wait (the desktop session ending) left the job running on its
    // own: give it time to finish that ending before the process goes.
    scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(15));
    capform::ScannerWebApi.reset();
    capform::TempFolder::ForProcess().Remove();
    return wxApp::OnExit();
  }
};

wxIMPLEMENT_APP_NO_MAIN(CapformApp);

int main(int argc, char** argv) {
  platform::EnterStartFolder(argc, argv, "Capform");
  return wxEntry(argc, argv);
}
