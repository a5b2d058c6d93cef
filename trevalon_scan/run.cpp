/*
 * Parses the arguments, runs one of the four commands and returns its exit code. A
 * --connect-timeout limit is set for the run and put back when Run returns. With --json exactly
 * one document is printed: the command's result, or for a usage error a result holding the parse
 * error.
 */
#include "trevalon_scan/run.h"

#include "scanner_api/rest_request.h"
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/command_result.h"
#include "trevalon_scan/options_command.h"
#include "trevalon_scan/recover_command.h"
#include "trevalon_scan/status_command.h"

namespace trevalon_scan {
namespace {

// --connect-timeout holds for the requests of this run only.
class ConnectLimitForRun {
 public:
  explicit ConnectLimitForRun(const std::optional<std::chrono::milliseconds>& limit)
      : before_(scanner_api::ConnectLimit()), changed_(limit.has_value()) {
    // Without the option nothing is changed, so the destructor restores only what was set.
    if (changed_) scanner_api::SetConnectLimit(*limit);
  }
  ~ConnectLimitForRun() {
    if (changed_) scanner_api::SetConnectLimit(before_);
  }

 private:
  std::chrono::milliseconds before_;
  bool changed_;
};

}  // namespace

int Run(const std::vector<std::string>& args, Console& console, StopRequests& stops,
        const ScanRunOptions& scanOptions) {
  const ParsedCommandLine parsed = ParseCommandLine(args, console);
  if (!parsed.commandLine) {
    // A usage error is a document too, so that `... --json | jq` always has one to read.
    if (parsed.exitCode != 0 && parsed.json) {
      CommandResult result;
      result.exitCode = parsed.exitCode;
      result.errors.push_back(parsed.error);
      PrintDocument(console, ResultDocument(parsed.command, result));
    }
    return parsed.exitCode;
  }
  const CommandLine& line = *parsed.commandLine;
  // Made before any command runs, so every request of the command sees the limit, and the old one
  // is restored when Run leaves, however it leaves.
  const ConnectLimitForRun connectLimit(line.connectTimeout);
  CommandResult result;
  switch (line.command) {
    case Command::Status:
      result = RunStatusCommand(line, console);
      break;
    case Command::Options:
      result = RunOptionsCommand(line, console);
      break;
    case Command::Scan:
      result = RunScanCommand(line, console, stops, scanOptions);
      break;
    case Command::Recover:
      result = RunRecoverCommand(line, console, stops, scanOptions);
      break;
  }
  if (line.json) PrintDocument(console, ResultDocument(line.command, result));
  return result.exitCode;
}

}  // namespace trevalon_scan
