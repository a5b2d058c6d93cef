#pragma once
// `trevalon-scan [ADDRESS] recover [--out DIR]`: fetches the pages of every session a note in
// DIR says was left open (a full disk, a crash, a kill), with the scan's page rules and names,
// then ends the session and removes the note.
#include <string>

#include "trevalon_scan/command_line.h"
#include "trevalon_scan/command_result.h"
#include "trevalon_scan/console.h"
#include "trevalon_scan/scan_command.h"
#include "trevalon_scan/stop_requests.h"

namespace trevalon_scan {

// The command a person runs to fetch the pages left in `folder`, quoted for a shell.
std::string RecoverCommandText(const std::string& folder);

CommandResult RunRecoverCommand(const CommandLine& line, Console& console, StopRequests& stops,
                                const ScanRunOptions& options);

}  // namespace trevalon_scan
