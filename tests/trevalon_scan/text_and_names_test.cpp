/*
 * Checks three output helpers against exact strings. TerminalText makes scanner text fit to print,
 * StampFromPageName reads a job's %T stamp back out of a page file name, and ProgressDisplay sends
 * page lines to standard output while the in-place progress line, notes and diagnostics go to
 * standard error. String streams in a Console let each escape sequence and its order be compared
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "trevalon_scan/page_name_stamp.h"
#include "trevalon_scan/progress_display.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {
namespace {

// Valid UTF-8 passes unchanged, and bad bytes and control characters become U+FFFD. A cut sequence
// gives a single replacement, but the surrogate case gives one per byte.
TEST(TerminalText, KeepsUtf8AndReplacesBadBytesAndControls) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Ready", "Ready"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\x84", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\x84"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},                             // Latin-1
      {"\x1B]0;owned\x07title", "\xEF\xBF\xBD]0;owned\xEF\xBF\xBDtitle"},  // escape sequence
      {"a\nb\rc\td", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d"},
      {"\xC2\x9B" "31m", "\xEF\xBF\xBD" "31m"},                   // C1 control introducer
      {"\xE2\x82", "\xEF\xBF\xBD"},                             // cut sequence: one bad sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

// Pattern characters such as + and ( match literally. A pattern without %T, a different prefix, or
// a stamp one digit short gives an empty string.
TEST(PageNameStamp, TheJobsStampReadBackFromAPageName) {
  const struct {
    std::string pattern, page, stamp;
  } cases[] = {
      {"image-%T-%d", "image-20261216193000-7.jpg", "20261216193000"},
      {"scan_%d_%T", "scan_12_20261216193000.tif", "20261216193000"},
      {"a+b(%T)-%d", "a+b(20261216193000)-1.jpg", "20261216193000"},
      {"page%d", "page4.jpg", ""},
      {"image-%T-%d", "other-20261216193000-1.jpg", ""},
      {"image-%T-%d", "image-2026121619300-1.jpg", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StampFromPageName(c.pattern, c.page), c.stamp) << c.pattern << " " << c.page;
}

TEST(ProgressDisplay, PageLinesOnStandardOutputTheInPlaceLineAndNotesOnStandardError) {
  // 3 MiB plus 512 KiB shows as 3.5 MiB, and 75000 ms as 1:15, minutes then seconds.
  const ProgressFigures figures{5, 4, 3 * 1024 * 1024 + 512 * 1024, std::chrono::milliseconds(75'000)};
  EXPECT_EQ(ProgressDisplay::ProgressLine(figures), "Scanned 5, saved 4, 3.5 MiB, 1:15");
  const std::string line = "Scanned 5, saved 4, 3.5 MiB, 1:15";

  // A terminal: the page line and the note each clear the progress line, which comes back after them.
  std::istringstream in;
  std::ostringstream out, err;
  Console terminal{in, out, err, true};
  ProgressDisplay both(terminal, ProgressChoices{true, true, true});
  both.Refresh(figures);
  both.PageSaved(1, "a.jpg", 10);
  both.Note("warning");
  both.Finish();
  EXPECT_EQ(out.str(), "page 1 saved: a.jpg (10 bytes)\n");
  // Refresh draws the line after a carriage return and erases the rest of it. Each page line and
  // note first clears the line with \r\033[K, prints, and then redraws it. Finish ends the line
  // with a newline.
  EXPECT_EQ(err.str(), "\r" + line + "\033[K" + "\r\033[K" + line + "\033[K" + "\r\033[Ktrevalon-scan: warning\n" +
                           line + "\033[K\n");

  // --quiet: no page lines, no progress, no notes; a stop note all the same.
  std::ostringstream quietOut, quietErr;
  Console pipe{in, quietOut, quietErr, true};
  ProgressDisplay quiet(pipe, ProgressChoices{false, false, false});
  quiet.Refresh(figures);
  quiet.PageSaved(2, "out/image-2.jpg", 27464);
  quiet.Note("warning");
  // The stop note is printed with the program prefix even though every choice is off.
  quiet.StopNote("stopping");
  quiet.Finish();
  EXPECT_EQ(quietOut.str(), "");
  EXPECT_EQ(quietErr.str(), "trevalon-scan: stopping\n");
}

TEST(ProgressDisplay, TheEnginesOwnLinesClearTheInPlaceLineAndAreNeverQuietened) {
  const ProgressFigures figures{2, 1, 1024, std::chrono::milliseconds(3'000)};
  const std::string line = ProgressDisplay::ProgressLine(figures);
  std::istringstream in;
  std::ostringstream out, err, quietErr;
  Console terminal{in, out, err, true};
  ProgressDisplay shown(terminal, ProgressChoices{true, true, true});
  shown.Refresh(figures);
  // A diagnostic is cleared and redrawn around like a note, but carries no prefix.
  shown.Diagnostic("Error: Unable to write to disk");
  shown.Finish();
  EXPECT_EQ(err.str(), "\r" + line + "\033[K" + "\r\033[KError: Unable to write to disk\n" + line + "\033[K\n");

  Console pipe{in, out, quietErr, true};
  ProgressDisplay quiet(pipe, ProgressChoices{false, false, false});
  // Printed even with all choices off, and never to standard output.
  quiet.Diagnostic("Error: Unable to write to disk");
  EXPECT_EQ(quietErr.str(), "Error: Unable to write to disk\n");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace trevalon_scan
