#pragma once
// The command line: ADDRESS, one of the commands status, options, scan or recover, and their options.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "trevalon_scan/console.h"

namespace trevalon_scan {

inline const std::string DEFAULT_NAME_PATTERN = "image-%T-%d";

enum class Command { Status, Options, Scan, Recover };

// "status", "options", "scan" or "recover".
std::string CommandName(Command command);

struct CommandLine {
  std::string address;  // empty: from --settings; recover: every note's own (given: only its notes)
  Command command = Command::Status;
  std::vector<std::string> sets;  // NAME=VALUE, in the order given
  std::string settingsFile;       // "-": standard input
  std::string outDir = ".";
  std::string namePattern = DEFAULT_NAME_PATTERN;
  bool pdf = false;
  std::string ocrLanguage;  // --ocr: the language of the pages' text ("eng", "eng+deu"); "" without
  bool metadata = false;
  bool json = false;
  bool quiet = false;
  bool dryRun = false;
  std::optional<std::chrono::milliseconds> timeout;         // the whole scan
  std::optional<std::chrono::milliseconds> connectTimeout;  // each request's connection
  std::optional<std::chrono::milliseconds> wait;            // for a free scanner before the session
  std::optional<long long> maxPages;
};

struct ParsedCommandLine {
  std::optional<CommandLine> commandLine;  // absent: nothing to run
  int exitCode = 0;                        // when absent: 0 after --help/--version, else a usage error
  std::string error;                       // the usage error ("" when none)
  std::optional<Command> command;          // the command named, when the parse got that far
  bool json = false;                       // --json was given (a usage error is then a document too)
};

// `args` without the program name. Help and version are written to `console.out`, a usage
// error to `console.err`.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, Console& console);

// "NAME=VALUE" split at the first "="; false when there is no "=" or the name is empty.
bool SplitSetting(const std::string& pair, std::string& name, std::string& value);

// Why a file name pattern cannot be used, or "" when it can.
std::string PatternProblem(const std::string& pattern);

// Seconds as people write them ("30", "2.5"), up to a million; none for anything else.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text);

std::string VersionText();

}  // namespace trevalon_scan
