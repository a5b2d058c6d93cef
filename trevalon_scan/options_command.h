#pragma once
// `trevalon-scan ADDRESS options`: every setting the scanner offers, in Capform's order.
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/console.h"

namespace trevalon_scan {

int RunOptionsCommand(const CommandLine& line, Console& console);

}  // namespace trevalon_scan
