#pragma once
// `trevalon-scan ADDRESS options`: every setting the scanner offers, in Capform's order, with
// every definition the scanner gives it.
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/command_result.h"
#include "trevalon_scan/console.h"

namespace trevalon_scan {

// Members: "address", "settings" (null when the capabilities request failed).
CommandResult RunOptionsCommand(const CommandLine& line, Console& console);

}  // namespace trevalon_scan
