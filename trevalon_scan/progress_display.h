#pragma once
// What a scan tells while it runs: one line per saved page on standard output (unless --json
// or --quiet), and on a terminal that can draw it, one progress line redrawn in place on
// standard error. Notes go to standard error between them. Safe to call from the engine's
// download threads.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "trevalon_scan/console.h"

namespace trevalon_scan {

struct ProgressFigures {
  long long scanned = 0;
  long long saved = 0;
  std::uintmax_t bytes = 0;
  std::chrono::milliseconds elapsed{0};
};

struct ProgressChoices {
  bool pageLines = false;  // "page N saved: PATH (BYTES bytes)" on standard output
  bool inPlace = false;    // the progress line on standard error
  bool notes = false;      // warnings and other notes (stop notes are always written)
};

class ProgressDisplay {
 public:
  ProgressDisplay(Console& console, ProgressChoices choices);

  // A page's file is complete.
  void PageSaved(long long imageNumber, const std::string& path, std::uintmax_t bytes);
  // The in-place line with the newest figures (nothing unless it is drawn).
  void Refresh(const ProgressFigures& figures);
  // The in-place line with a text of its own (the recognition's progress, say).
  void Refresh(const std::string& line);
  // A note on standard error, unless notes are off.
  void Note(const std::string& text);
  // A note about stopping, always written: a person who pressed Ctrl+C must learn that the
  // pages are still being saved, or they press again and the scanner discards them.
  void StopNote(const std::string& text);
  // A line of the engine's own, written as it stands whatever the choices.
  void Diagnostic(const std::string& line);
  // Leaves the in-place line, so what follows starts on a line of its own.
  void Finish();

  static std::string FormatBytes(std::uintmax_t bytes);
  static std::string FormatElapsed(std::chrono::milliseconds elapsed);
  static std::string ProgressLine(const ProgressFigures& figures);

 private:
  // With lock_ held: clears the in-place line, runs `write`, draws the line again.
  template <typename Write>
  void Between(Write write);
  void WriteNote(const std::string& text);

  Console& console_;
  const ProgressChoices choices_;
  std::mutex lock_;
  bool lineShown_ = false;
  std::string lastLine_;
};

}  // namespace trevalon_scan
