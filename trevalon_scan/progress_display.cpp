/*
 * Writes a scan's running output from any thread under one mutex. Page lines go to standard
 * output, and notes and engine lines go to standard error. Between clears the in-place progress
 * line before each write and draws its last text again afterwards, so the two never mix on a
 * terminal. Finish ends the line with a newline.
 */
#include "trevalon_scan/progress_display.h"

#include <cstdio>

#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

ProgressDisplay::ProgressDisplay(Console& console, ProgressChoices choices) : console_(console), choices_(choices) {}

// Below 1024 the count is in whole bytes. Above that it scales, with two decimals only for GiB:
// 1536 gives "1.5 KiB".
std::string ProgressDisplay::FormatBytes(std::uintmax_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%ju B", bytes);
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  }
  return text;
}

std::string ProgressDisplay::FormatElapsed(std::chrono::milliseconds elapsed) {
  const long long seconds = elapsed.count() / 1000;
  char text[32];
  // Minutes are not carried into hours: 3725000 ms gives "62:05".
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

std::string ProgressDisplay::ProgressLine(const ProgressFigures& figures) {
  return "Scanned " + std::to_string(figures.scanned) + ", saved " + std::to_string(figures.saved) + ", " +
         FormatBytes(figures.bytes) + ", " + FormatElapsed(figures.elapsed);
}

template <typename Write>
void ProgressDisplay::Between(Write write) {
  // Whether the line was showing is noted before it is cleared, so only a line that was on screen
  // is drawn again.
  const bool redraw = lineShown_;
  // "\r\033[K" goes back to the start of the line and erases it.
  if (lineShown_) console_.err << "\r\033[K" << std::flush;
  lineShown_ = false;
  write();
  if (redraw) {
    console_.err << lastLine_ << "\033[K" << std::flush;
    lineShown_ = true;
  }
}

void ProgressDisplay::PageSaved(long long imageNumber, const std::string& path, std::uintmax_t bytes) {
  // With page lines off, the call returns before taking the lock.
  if (!choices_.pageLines) return;
  std::lock_guard<std::mutex> guard(lock_);
  Between([&] {
    console_.out << "page " << imageNumber << " saved: " << TerminalText(path) << " (" << bytes << " bytes)"
                 << std::endl;  // a script reading a pipe sees each page as soon as it is there
  });
}

void ProgressDisplay::Refresh(const ProgressFigures& figures) { Refresh(ProgressLine(figures)); }

void ProgressDisplay::Refresh(const std::string& line) {
  // Without in-place drawing, lastLine_ is never set and lineShown_ stays false, so Between never
  // draws anything again.
  if (!choices_.inPlace) return;
  std::lock_guard<std::mutex> guard(lock_);
  lastLine_ = line;
  console_.err << "\r" << lastLine_ << "\033[K" << std::flush;
  lineShown_ = true;
}

void ProgressDisplay::WriteNote(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  Between([&] { console_.err << "trevalon-scan: " << text << std::endl; });
}

void ProgressDisplay::Note(const std::string& text) {
  if (choices_.notes) WriteNote(text);
}

// StopNote skips the notes choice that Note applies.
void ProgressDisplay::StopNote(const std::string& text) { WriteNote(text); }

void ProgressDisplay::Diagnostic(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  Between([&] { console_.err << line << std::endl; });
}

void ProgressDisplay::Finish() {
  std::lock_guard<std::mutex> guard(lock_);
  // A newline is written only when the line is showing. After Finish, Between draws nothing until
  // the next Refresh.
  if (lineShown_) console_.err << "\n" << std::flush;
  lineShown_ = false;
}

}  // namespace trevalon_scan
