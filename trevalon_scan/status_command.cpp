/*
 * Asks the scanner for its status and, unless nothing answered, for its meters, stores each reply
 * or null in the result's members, and reports each failure as an error. The replies are printed
 * as flat member lists only when neither JSON nor quiet output was asked for.
 */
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
  // Example: {"Status": {...}} yields the inner object; a reply without that member is printed
  // whole.
  auto it = reply.find(member);
  return it != reply.end() ? *it : reply;
}

}  // namespace

CommandResult RunStatusCommand(const CommandLine& line, Console& console) {
  CommandResult result;
  result.members["address"] = line.address;
  // Null placeholders keep both members present when a request fails or is never sent.
  result.members["status"] = Json();
  result.members["meters"] = Json();
  scanner_api::TrevalonScannerWebApi api(line.address, kUserName);
  const scanner_api::RestResponse info = api.GetScannerInfo();
  const auto infoFailure = FailureOf(info, "the scanner status request", true);
  // Returns before the meters request, so "meters" stays null.
  if (infoFailure && infoFailure->exitCode == EXIT_NO_ANSWER) {
    // Nothing answers at that address: the meters would only wait for the same time-out again.
    AddError(result, console, infoFailure->exitCode, infoFailure->message);
    return result;
  }
  const scanner_api::RestResponse meters = api.GetMeters();
  const auto metersFailure = FailureOf(meters, "the meters request", true);
  // Each failure is reported in order, status first, then meters.
  for (const auto& failure : {infoFailure, metersFailure}) {
    if (failure) AddError(result, console, failure->exitCode, failure->message);
  }
  if (!infoFailure) result.members["status"] = info.json;
  if (!metersFailure) result.members["meters"] = meters.json;

  // The members are filled before this return, so JSON and quiet output carry the same data.
  if (line.json || line.quiet) return result;
  if (!infoFailure) {
    console.out << "Scanner " << TerminalText(line.address) << "\n";
    PrintMembers(console.out, Inner(info.json, "Status"));
  }
  if (!metersFailure) {
    console.out << "Meters\n";
    PrintMembers(console.out, Inner(meters.json, "Meters"));
  }
  return result;
}

}  // namespace trevalon_scan
