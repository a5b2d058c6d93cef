#include "capform/interrupted_scans.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/page_saved_events.h"
#include "capform/tab_log_panel.h"
#include "capform/tab_scan_panel.h"
#include "durable_files/stale_part_files.h"
#include "scan_engine/disk_fault.h"
#include "session_notes/session_note.h"

namespace capform {

void InterruptedScans::OfferAll(const std::string& folder) {
  folder_ = folder;
  for (const std::string& removed : durable_files::RemoveStalePartFiles(folder))
    notebook_->UpdateLog("Removed a part file an ended process left: " + removed + "\n");
  notes_ = session_notes::FindNotes(folder);
  next_ = 0;
  OfferNext();
}

void InterruptedScans::OfferNext() {
  while (next_ < notes_.size() && !notebook_->Closing()) {
    const std::string path = notes_[next_++];
    std::string problem;
    const auto note = session_notes::ReadNote(path, problem);
    if (!note) {
      // Kept for the user to look at: it may be a note of a newer program.
      notebook_->UpdateLog("Cannot use the session note " + path + ": " + problem + "\n");
      continue;
    }
    if (notebook_->Ask(scan_engine::INTERRUPTED_SCAN_TITLE, scan_engine::InterruptedScanText(*note, folder_), "Yes",
                       "No", wxICON_QUESTION)) {
      Fetch(*note, path);
      return;  // the next note is offered once this fetch has ended
    }
  }
}

void InterruptedScans::Fetch(const session_notes::SessionNote& note, const std::string& notePath) {
  // An engine of its own, with the note's scanner, folder and names; it stands in as the
  // current engine while it runs, so that Stop and a close reach it.
  auto engine = scan_engine::ScanningApp::Create(note.address, folder_, note.namePattern, notebook_->UiEventFunction(),
                                                 EngineTimingForNewEngines);
  engine->SetPageSavedObserver(PageSavedEvents(notebook_->UiEventFunction()));
  engine->SetDiskFaultHandler(notebook_->DiskFaultHandler());
  before_ = ScannerWebApi;
  ScannerWebApi = engine;
  notebook_->CallAfterCompletion([this] { Fetched(); });
  notebook_->JobStarted();
  notebook_->NotifyUI(scanner_api::EVENT_SCAN_STARTED);
  engine->StartRecovery(note, notePath);
}

void InterruptedScans::Fetched() {
  if (before_) ScannerWebApi = std::exchange(before_, nullptr);
  // The end of a fetch enables the scan buttons as the end of a job does; without a
  // connection there is nothing to scan with yet.
  if (!notebook_->Connected() && notebook_->TabScan) {
    notebook_->EnableSizerControls(notebook_->TabScan->AutoScanButtonsBox, false);
    notebook_->EnableSizerControls(notebook_->TabScan->ManualScanButtonsBox, false);
    if (notebook_->TabLog) {
      notebook_->EnableControl(notebook_->TabLog->GetMetersButton, false);
      notebook_->EnableControl(notebook_->TabLog->GetScannerInfoButton, false);
    }
  }
  OfferNext();
}

}  // namespace capform
