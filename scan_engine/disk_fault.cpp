#include "scan_engine/disk_fault.h"

namespace scan_engine {

std::string DiskFaultText(const DiskFault& fault) {
  const std::string pages = fault.pagesOnScanner == 1
                                ? std::string("1 scanned page is")
                                : std::to_string(fault.pagesOnScanner) + " scanned pages are";
  return "Pages cannot be written to " + fault.folder + ": " + fault.reason + ".\n\n" + pages +
         " still on the scanner, which has been asked to stop. Free some space (or make the folder writable "
         "again) and choose Retry to save them into the same folder, or Discard to end the session, which makes "
         "the scanner discard them.";
}

std::string InterruptedScanText(const session_notes::SessionNote& note, const std::string& folder) {
  return "A scan was interrupted: pages may still be on the scanner. Fetch them now?\n\nScanner: " + note.address +
         "\nSession: " + note.sessionId + "\nStarted: " + note.openedAt + "\nFolder: " + folder;
}

std::string UnknownSessionText(const session_notes::SessionNote& note, const std::string& notePath) {
  return "Session " + note.sessionId + " is no longer on the scanner at " + note.address + "; its note " + notePath +
         " is removed.";
}

}  // namespace scan_engine
