#pragma once
// The whole program behind main: parse the command line, run the command, write the one JSON
// document when --json was given, return the exit code.
#include <string>
#include <vector>

#include "trevalon_scan/console.h"
#include "trevalon_scan/scan_command.h"
#include "trevalon_scan/stop_requests.h"

namespace trevalon_scan {

int Run(const std::vector<std::string>& args, Console& console, StopRequests& stops,
        const ScanRunOptions& scanOptions = {});

}  // namespace trevalon_scan
