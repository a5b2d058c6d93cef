/*
 * Builds the texts the user sees about pages at risk, from a session note and plain values; they
 * only format text and touch nothing.
 */
#include "session_notes/rescue_texts.h"

namespace session_notes {

std::string DiskFaultText(const std::string& folder, const std::string& reason, long long pagesLeft) {
  // One page takes the singular: 1 gives "1 scanned page is" and 3 gives "3 scanned pages are"; 0
  // and negative counts take the plural.
  const std::string pages = pagesLeft == 1 ? std::string("1 scanned page is")
                                           : std::to_string(pagesLeft) + " scanned pages are";
  return "Pages cannot be written to " + folder + ": " + reason + ".\n\n" + pages +
         " still on the scanner, which has been asked to stop. Free some space (or make the folder writable "
         "again) and choose Retry to save them into the same folder, or Discard to end the session, which makes "
         "the scanner discard them.";
}

std::string InterruptedScanText(const SessionNote& note, const std::string& folder) {
  // After a blank line, each note field goes on its own line, exactly as the note holds it.
  return "A scan was interrupted: pages may still be on the scanner. Fetch them now?\n\nScanner: " + note.address +
         "\nSession: " + note.sessionId + "\nStarted: " + note.openedAt + "\nFolder: " + folder;
}

std::string UnknownSessionText(const SessionNote& note, const std::string& notePath) {
  return "Session " + note.sessionId + " is no longer on the scanner at " + note.address + "; its note " + notePath +
         " is removed.";
}

}  // namespace session_notes
