/*
 * Builds what a command ends with. AddError folds a code into the result through WorseExit and
 * echoes the message to standard error as it happens. ResultDocument puts the common members
 * before the command's own, and PrintDocument writes the document indented, one per run.
 */
#include "trevalon_scan/command_result.h"

#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan {

using scanner_api::Json;

void AddError(CommandResult& result, Console& console, int exitCode, const std::string& message) {
  result.exitCode = WorseExit(result.exitCode, exitCode);
  result.errors.push_back(message);
  console.err << "trevalon-scan: " << message << "\n";
}

Json ResultDocument(std::optional<Command> command, const CommandResult& result) {
  Json document = Json::object();
  document["version"] = JSON_DOCUMENT_VERSION;
  document["command"] = command ? Json(CommandName(*command)) : Json();
  document["exitCode"] = result.exitCode;
  document["errors"] = result.errors;
  // The command's own members are copied in after the common ones, so a member under the same key
  // as a common one replaces it.
  for (auto it = result.members.begin(); it != result.members.end(); ++it) document[it.key()] = it.value();
  return document;
}

void PrintDocument(Console& console, const Json& document) {
  console.out << scanner_api::WriteJsonIndented(document) << "\n" << std::flush;
}

}  // namespace trevalon_scan
