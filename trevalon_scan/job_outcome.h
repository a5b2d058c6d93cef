#pragma once
// What a finished job means for the user: its exit code, the errors to report and whether its
// session was ended. Judged from what the engine reported and what is on disk.
#include <string>
#include <vector>

#include "trevalon_scan/job_events.h"

namespace trevalon_scan {

struct JobFacts {
  std::vector<RequestRecord> requests;
  std::vector<PopupError> popups;
  std::string lastStatusText;
  long long scanned = 0;       // the highest NumImagesScanned the job believed
  long long saved = 0;         // pages whose file is complete
  bool sessionHeld = false;    // the client still holds a session identifier
  int stopSignal = 0;          // the first stop signal, 0: none
  bool endedAtOnce = false;    // a second signal ended the session without waiting
  bool timedOut = false;       // --timeout stopped the job
  bool leftOnScanner = false;  // a disk fault: the session is left open on purpose with its pages
};

struct JobOutcome {
  int exitCode = 0;
  std::vector<std::string> errors;
  std::string session;  // "ended", "open" or "none" (none was opened)
};

JobOutcome JudgeJob(const JobFacts& facts);

// Why page `number`, which the scanner scanned, is not on disk, judged from the job's request records.
std::string NotSavedReason(const std::vector<RequestRecord>& requests, long long number, bool endedAtOnce);

}  // namespace trevalon_scan
