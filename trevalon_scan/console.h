#pragma once
// Where a command reads and writes: standard input (--settings -), results on `out`, errors
// and notes on `err`. The in-place progress line is drawn on `err` only when it is a terminal
// that can draw one (not TERM=dumb).
#include <istream>
#include <ostream>

namespace trevalon_scan {

struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool progressOnErr = false;
};

}  // namespace trevalon_scan
