#pragma once
// A scan's progress: on a terminal one line redrawn in place, otherwise one line per saved
// page, or nothing at all (--quiet, --json). Safe to call from the engine's download threads.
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

class ProgressDisplay {
 public:
  enum class Mode { InPlace, PerPage, Silent };

  ProgressDisplay(Console& console, Mode mode);

  // A page's file is complete.
  void PageSaved(long long imageNumber, const std::string& path, std::uintmax_t bytes);
  // The in-place line with the newest figures (does nothing in the other modes).
  void Refresh(const ProgressFigures& figures);
  // A message on standard error, between progress lines (shown unless Silent).
  void Note(const std::string& text);
  // Leaves the in-place line, so what follows starts on a line of its own.
  void Finish();

  static std::string FormatBytes(std::uintmax_t bytes);
  static std::string FormatElapsed(std::chrono::milliseconds elapsed);
  static std::string ProgressLine(const ProgressFigures& figures);

 private:
  void ClearLine();  // with lock_ held

  Console& console_;
  const Mode mode_;
  std::mutex lock_;
  bool lineShown_ = false;
  std::string lastLine_;
};

}  // namespace trevalon_scan
