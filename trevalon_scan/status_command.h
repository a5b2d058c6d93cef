#pragma once
// `trevalon-scan ADDRESS status`: the scanner's status and its meters.
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/command_result.h"
#include "trevalon_scan/console.h"

namespace trevalon_scan {

// Members: "address", "status" and "meters" (each reply as it came, null when it failed).
CommandResult RunStatusCommand(const CommandLine& line, Console& console);

}  // namespace trevalon_scan
