// capform-shots: pictures of Capform's tabs for the user guide. Starts a simulator on
// 127.0.0.1, runs the window in a temporary working folder whose settings.json points at
// it, connects, runs one scan, and saves each tab as OUTDIR/capform-<tab>.png.
// Run it under an X server (scripts/screenshots-capform uses scripts/with-xvfb).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "capform/app_frame.h"
#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/tab_scan_panel.h"
#include "capform/tab_settings_panel.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void Pump(std::chrono::milliseconds atLeast, const std::function<bool()>& until = nullptr,
          std::chrono::milliseconds deadline = 30s) {
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= atLeast && (!until || until())) return;
    if (elapsed >= deadline) return;
    std::this_thread::sleep_for(10ms);
  }
}

bool Capture(wxWindow* frame, const std::string& path) {
  const wxRect rect = frame->GetScreenRect();
  wxBitmap bitmap(rect.width, rect.height, 24);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  const bool copied = memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  memory.SelectObject(wxNullBitmap);
  return copied && bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

void Click(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: capform-shots OUTDIR\n");
    return 2;
  }
  const fs::path outdir = fs::absolute(argv[1]);
  fs::create_directories(outdir);

  scanner_api::InitHttpOnce();
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "capform-shots: no display\n");
    return 1;
  }
  wxInitAllImageHandlers();
  wxGUIEventLoop loop;
  wxEventLoopBase::SetActive(&loop);

  int rc = 0;
  {
    sim::Scenario scenario;
    scenario.pages = 3;
    scenario.interval = 150ms;
    sim::ScannerSimulator simulator(scenario);
    if (simulator.Start() <= 0) {
      std::fprintf(stderr, "capform-shots: simulator did not start\n");
      return 1;
    }
    char pattern[] = "/tmp/capform-shots-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    std::ofstream(work / "settings.json") << "{\"ScannerAddress\": \"" << simulator.Address() << "\"}";

    capform::MakeProgramWideObjects();
    auto* frame = new capform::AppFrame();
    frame->Show();
    Pump(500ms);
    capform::AppNotebook* notebook = frame->Notebook;
    notebook->TabSettings->ConnectToScanner();
    Pump(300ms);
    Click(notebook->TabScan->AutomaticStartScanButton);
    Pump(300ms, [&] { return notebook->TabScan->AutomaticStartScanButton->IsEnabled(); });

    const char* tabs[] = {"scan", "settings", "log", "about"};
    for (size_t i = 0; i < std::size(tabs); ++i) {
      notebook->SetSelection(i);
      Pump(400ms);
      const std::string path = (outdir / ("capform-" + std::string(tabs[i]) + ".png")).string();
      if (Capture(frame, path)) {
        std::printf("%s\n", path.c_str());
      } else {
        std::fprintf(stderr, "capform-shots: could not capture %s\n", path.c_str());
        rc = 1;
      }
    }
    frame->Close(true);
    Pump(200ms);
    capform::ScanningApp::WaitForAllThreads(15s);
    capform::ScannerWebApi.reset();
    fs::current_path(previous);
    fs::remove_all(work);
  }
  wxEventLoopBase::SetActive(nullptr);
  wxEntryCleanup();
  return rc;
}
