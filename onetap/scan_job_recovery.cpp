// The pages of a session an earlier run of Onetap left open (a crash, a kill, a close that
// could not wait): fetched as a job fetches them, under the names that run would have used.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "session_notes/rescue_texts.h"
#include "onetap/run_commands_model.h"
#include "onetap/scan_job.h"
#include "onetap/scan_job_failures.h"
#include "scanner_api/outside_text.h"

namespace onetap {

void ScanJob::RecoverSession(const std::string& notePath, const session_notes::SessionNote& note) {
  std::string folder = std::filesystem::path(notePath).parent_path().string();
  recovery_ = Recovery{"http://" + note.address + "/api/session", folder + "/", note.namePattern, note.timeStamp};
  for (const session_notes::NotedPage& page : note.savedPages)
    if (!Saved(page.number)) PageFileSaved(page.number, folder + "/" + page.file);
  numFetched_ = static_cast<long long>(savedNumbers_.size());
  panel_.UpdateFields([&](JobFields& f) { f.sessionId = note.sessionId; });
  panel_.Port()->EnableScannerNameInput(false);
  panel_.Port()->ShowJobRunning(true);
  panel_.ReportStatus("Fetching the pages of an interrupted scan");
  panel_.LogProgressString("Interrupted scan: session " + note.sessionId + " at " + note.address + ", note " +
                           notePath);
  bool endSession = true;
  try {
    long statusCode = 0;
    const std::optional<ScannerStatus> status = OnGetStatus(numFetched_, "", &statusCode);
    if (!status) {
      if (statusCode >= 400 && statusCode <= 499) {
        // The scanner ended it (a time-out, a restart): nothing is left to fetch.
        panel_.LogProgressString(session_notes::UnknownSessionText(note, notePath));
        std::string error;
        if (!session_notes::RemoveNote(notePath, error))
          panel_.LogProgressString("Cannot remove the session note: " + error);
        endSession = false;
      } else {
        throw JobFailure("the status of the interrupted session cannot be had");
      }
    } else {
      OpenNote(folder, note);  // kept up to date as pages are saved
      state_ = status->state;
      stateText_ = status->stateText;
      numScanned_ = status->numImagesScanned;
      // Saved by the earlier run, but maybe not deleted before it ended.
      for (const long long n : std::vector<long long>(savedNumbers_))
        if (n <= numScanned_ && !panel_.StopRequested()) OnDeleteImage(n, /*goneIsDone=*/true);
      try {
        Guarded([&] {
          if (state_ == scanner_api::ScanState::Scanning || state_ == scanner_api::ScanState::Unknown)
            StopAndDrain();
          FetchLoop(/*yieldToStop=*/true);
        });
        if (!panel_.StopRequested())
          Guarded([&] {
            FetchLoop(/*yieldToStop=*/true);
            RetryFailedFetches();
          });
      } catch (const JobFailure&) {
        SaveWhatTheScannerHolds();
        throw;
      }
      if (panel_.StopRequested()) {
        // Stopped by the user or a close: what is left stays on the scanner for the next start.
        endSession = false;
        note_.Leave();
        panel_.LogProgressString("Fetching stopped: the session stays open and its note " + notePath +
                                 " offers its pages again at the next start");
        panel_.ReportStatus("Fetching stopped: the pages left are offered again at the next start");
      } else {
        const std::optional<ScannerStatus> last = OnGetStatus(numFetched_, lastError_);
        if (last && last->numImagesStored.value_or(0) > 0)
          panel_.LogProgressString(std::to_string(*last->numImagesStored) +
                                   " image(s) still on the scanner are discarded as the session ends");
      }
    }
  } catch (const JobFailure& failure) {
    std::cout << "Onetap recovery: " << scanner_api::TextFromOutside(failure.what()) << std::endl;
    panel_.ReportStatus(NO_RESPONSE_TEXT);
    panel_.PopUp("Connection Failure!", NO_RESPONSE_TEXT);
    // The note stays: the scanner may answer at the next start.
    note_.Leave();
    endSession = false;
  }
  if (endSession) {
    TellPagesLeftOnTheScanner();
    OnEndSession();  // removes the note once the scanner has ended the session
    if (panel_.Fields().sessionId.empty() && std::filesystem::exists(notePath)) {
      // Ended, but the note could not be taken over (a folder not writable): it goes all the same.
      std::string error;
      if (!session_notes::RemoveNote(notePath, error))
        panel_.LogProgressString("Cannot remove the session note: " + error);
    }
    if (firstFailedImage_ != 0) panel_.PopUp("Scan Failure!", popUpText_);
  } else {
    panel_.UpdateFields([](JobFields& f) { f.sessionId.clear(); });
    panel_.Port()->EnableScannerNameInput(true);
    if (panel_.ScannerIsThere())
      panel_.Port()->ShowJobRunning(false);
    else
      panel_.Port()->ShowWaiting();
  }
}

}  // namespace onetap
