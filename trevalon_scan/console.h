#pragma once
// Where a command writes: results on `out`, errors on `err`. Progress is drawn in place only
// when `out` is a terminal.
#include <ostream>

namespace trevalon_scan {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool outIsTerminal = false;
};

}  // namespace trevalon_scan
