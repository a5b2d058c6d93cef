#pragma once
// What the user is told when pages cannot be written, or when a session of an earlier run may
// still hold pages on the scanner: the same words in Capform, Onetap and trevalon-scan's log.
#include <string>

#include "session_notes/session_note.h"

namespace session_notes {

inline constexpr const char* DISK_FAULT_TITLE = "Unable to Save Pages";
inline constexpr const char* RETRY_LABEL = "Retry";
inline constexpr const char* DISCARD_LABEL = "Discard";
inline constexpr const char* INTERRUPTED_SCAN_TITLE = "Interrupted Scan";

// `folder` the page folder, `reason` the system's text for the error, `pagesLeft` the scanned
// pages not saved.
std::string DiskFaultText(const std::string& folder, const std::string& reason, long long pagesLeft);
// The offer at start to fetch the pages of a session a note says is still open.
std::string InterruptedScanText(const SessionNote& note, const std::string& folder);
// The log line for a note whose session the scanner no longer knows.
std::string UnknownSessionText(const SessionNote& note, const std::string& notePath);

}  // namespace session_notes
