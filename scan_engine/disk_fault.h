#pragma once
// A page that cannot be written stops the job; the user decides what happens to the pages still
// on the scanner. The texts are shared by every window that asks, so there is one copy of them.
#include <string>

#include "session_notes/rescue_texts.h"
#include "session_notes/session_note.h"

namespace scan_engine {

struct DiskFault {
  std::string folder;            // where the page should have gone
  std::string reason;            // the system's text for `code` ("No space left on device")
  int code = 0;                  // the errno
  long long pagesOnScanner = 0;  // scanned pages that are not on disk, as the user is asked
};

enum class DiskFaultChoice {
  Retry,      // fetch the pages not saved into the same folder, then end as usual
  Discard,    // end the session as usual: the scanner discards the pages
  LeaveOpen,  // leave the session and its note for a later fetch; no EndSession
};

// The texts are shared with Onetap, which asks the same questions in the same words.
inline constexpr const char* DISK_FAULT_TITLE = session_notes::DISK_FAULT_TITLE;
inline constexpr const char* DISK_FAULT_RETRY = session_notes::RETRY_LABEL;
inline constexpr const char* DISK_FAULT_DISCARD = session_notes::DISCARD_LABEL;
std::string DiskFaultText(const DiskFault& fault);

// The offer at start to fetch the pages of a session a note says was left open, and the log
// line for a note whose session the scanner no longer knows.
inline constexpr const char* INTERRUPTED_SCAN_TITLE = session_notes::INTERRUPTED_SCAN_TITLE;
using session_notes::InterruptedScanText;
using session_notes::UnknownSessionText;

}  // namespace scan_engine
