#pragma once
// The program's exit codes, as --help lists them. When several apply, the lowest number wins:
// the cause is told before its consequences.
namespace trevalon_scan {

enum ExitCode : int {
  EXIT_ALL_SAVED = 0,         // the command did what it was asked; a scan saved every page
  EXIT_USAGE = 2,             // the command line, a --set value, the --settings file or the --out folder cannot be used
  EXIT_NO_ANSWER = 3,         // the scanner did not answer (refused, unknown host, time-out)
  EXIT_SCANNER_ERROR = 4,     // the scanner answered with an error, or its reply could not be used
  EXIT_PAGES_NOT_SAVED = 5,   // pages the scanner scanned are not on disk (or the PDF is not)
  EXIT_STILL_BUSY = 6,        // --wait ran out with the scanner still busy
  // Pages could not be written to disk: they are still on the scanner, in a session left open
  // for `trevalon-scan recover`. Ranks below the scanner's own failures (3, 4), which are the
  // cause when both apply, and takes the place of 5 for the pages it keeps.
  EXIT_PAGES_ON_SCANNER = 7,
  EXIT_TIMED_OUT = 124,       // --timeout ran out; every page reported was saved (as timeout(1) says it)
  EXIT_SIGNAL_BASE = 128,     // stopped by signal N (128 + N) after saving every page reported
};

// The more important of two exit codes (0 counts as none).
inline int WorseExit(int a, int b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

}  // namespace trevalon_scan
