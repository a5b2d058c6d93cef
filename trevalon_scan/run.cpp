#include "trevalon_scan/run.h"

#include "trevalon_scan/command_line.h"
#include "trevalon_scan/options_command.h"
#include "trevalon_scan/status_command.h"

namespace trevalon_scan {

int Run(const std::vector<std::string>& args, Console& console, StopRequests& stops,
        const ScanRunOptions& scanOptions) {
  const ParsedCommandLine parsed = ParseCommandLine(args, console);
  if (!parsed.commandLine) return parsed.exitCode;
  const CommandLine& line = *parsed.commandLine;
  switch (line.command) {
    case Command::Status:
      return RunStatusCommand(line, console);
    case Command::Options:
      return RunOptionsCommand(line, console);
    case Command::Scan:
      return RunScanCommand(line, console, stops, scanOptions);
  }
  return 0;
}

}  // namespace trevalon_scan
