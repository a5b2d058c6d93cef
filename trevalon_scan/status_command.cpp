#include "trevalon_scan/status_command.h"

#include "scanner_api/scanner_web_api.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/reply_printer.h"
#include "trevalon_scan/request_failure.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

using scanner_api::Json;

namespace {

const char* const kUserName = "Scan App";

// The member holding the flat map, or the whole reply when it has no such member.
const Json& Inner(const Json& reply, const char* member) {
  auto it = reply.find(member);
  return it != reply.end() ? *it : reply;
}

}  // namespace

int RunStatusCommand(const CommandLine& line, Console& console) {
  scanner_api::TrevalonScannerWebApi api(line.address, kUserName);
  const scanner_api::RestResponse info = api.GetScannerInfo();
  const auto infoFailure = FailureOf(info, "the scanner status request", true);
  if (infoFailure && infoFailure->exitCode == EXIT_NO_ANSWER) {
    // Nothing answers at that address: the meters would only wait for the same time-out again.
    console.err << "trevalon-scan: " << infoFailure->message << "\n";
    return infoFailure->exitCode;
  }
  const scanner_api::RestResponse meters = api.GetMeters();
  const auto metersFailure = FailureOf(meters, "the meters request", true);

  int exitCode = 0;
  for (const auto& failure : {infoFailure, metersFailure}) {
    if (!failure) continue;
    console.err << "trevalon-scan: " << failure->message << "\n";
    exitCode = WorseExit(exitCode, failure->exitCode);
  }

  if (line.json) {
    Json document = Json::object();
    document["address"] = line.address;
    document["status"] = infoFailure ? Json() : info.json;
    document["meters"] = metersFailure ? Json() : meters.json;
    console.out << scanner_api::WriteJsonIndented(document) << "\n";
    return exitCode;
  }
  if (line.quiet) return exitCode;
  if (!infoFailure) {
    console.out << "Scanner " << TerminalText(line.address) << "\n";
    PrintMembers(console.out, Inner(info.json, "Status"));
  }
  if (!metersFailure) {
    console.out << "Meters\n";
    PrintMembers(console.out, Inner(meters.json, "Meters"));
  }
  return exitCode;
}

}  // namespace trevalon_scan
