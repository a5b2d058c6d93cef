#pragma once
// The options of the scanner-sim program.
#include <string>
#include <vector>

#include "simulator/scanner_simulator.h"

namespace sim {

struct CommandLine {
  int port = 8080;
  Scenario scenario;
  bool quiet = false;
  bool help = false;
  long printTextOf = 0;  // > 0: print that page's text and stop
  std::string error;  // set when the arguments cannot be used
};

// `args` without the program name. A scenario file is read first; --pages, --interval,
// --format, --content, --noise and --skew then override what it says, wherever they stand.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace sim
