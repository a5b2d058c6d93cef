#pragma once
// What a command ends with: its exit code, its errors and its own members of the --json
// document. The document's common members come first: {"version", "command", "exitCode",
// "errors", ...}; docs/trevalon-scan.md and the installed JSON Schema describe every member.
#include <optional>
#include <string>
#include <vector>

#include "scanner_api/json_text.h"
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/console.h"

namespace trevalon_scan {

// Raised when a member changes its meaning or goes away; members may be added within a version.
inline constexpr int JSON_DOCUMENT_VERSION = 1;

struct CommandResult {
  int exitCode = 0;
  std::vector<std::string> errors;
  scanner_api::Json members = scanner_api::Json::object();
};

// Records an error and writes it to standard error at once ("trevalon-scan: MESSAGE").
void AddError(CommandResult& result, Console& console, int exitCode, const std::string& message);

// The whole document; `command` is absent when the command line could not be read that far.
scanner_api::Json ResultDocument(std::optional<Command> command, const CommandResult& result);

void PrintDocument(Console& console, const scanner_api::Json& document);

}  // namespace trevalon_scan
