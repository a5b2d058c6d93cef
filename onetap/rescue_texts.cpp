/*
 * Builds the texts shown to the user for a disk fault during a scan, an interrupted scan found at
 * start, and a session the scanner no longer knows. Each function only joins its arguments into
 * fixed wording.
 */
#include "onetap/rescue_texts.h"

namespace onetap {

std::string DiskFaultText(const std::string& folder, const std::string& reason, long long pagesLeft) {
  // The count picks the wording: 1 gives "1 scanned page is" and 3 gives "3 scanned pages are". A
  // count of 0 also takes the plural form.
  const std::string pages =
      pagesLeft == 1 ? "1 scanned page is" : std::to_string(pagesLeft) + " scanned pages are";
  return "Pages cannot be written to " + folder + ": " + reason + ".\n\n" + pages +
         " still on the scanner, which has been asked to stop. Free some space (or make the folder writable "
         "again) and choose Retry to save them into the same folder, or Discard to end the session, which makes "
         "the scanner discard them.";
}

std::string InterruptedScanText(const std::string& address, const std::string& sessionId, const std::string& openedAt,
                                const std::string& folder) {
  return "A scan was interrupted: pages may still be on the scanner. Fetch them now?\n\nScanner: " + address +
         "\nSession: " + sessionId + "\nStarted: " + openedAt + "\nFolder: " + folder;
}

std::string UnknownSessionLine(const std::string& sessionId, const std::string& address, const std::string& notePath) {
  return "Session " + sessionId + " is no longer on the scanner at " + address + "; its note " + notePath +
         " is removed.";
}

}  // namespace onetap
