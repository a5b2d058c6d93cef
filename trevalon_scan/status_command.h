#pragma once
// `trevalon-scan ADDRESS status`: the scanner's status and its meters.
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/console.h"

namespace trevalon_scan {

int RunStatusCommand(const CommandLine& line, Console& console);

}  // namespace trevalon_scan
