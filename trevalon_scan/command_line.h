#pragma once
// The command line: ADDRESS, one of the commands status, options or scan, and their options.
#include <optional>
#include <string>
#include <vector>

#include "trevalon_scan/console.h"

namespace trevalon_scan {

inline const std::string DEFAULT_NAME_PATTERN = "image-%T-%d";

enum class Command { Status, Options, Scan };

struct CommandLine {
  std::string address;  // empty: from --settings
  Command command = Command::Status;
  std::vector<std::string> sets;  // NAME=VALUE, in the order given
  std::string settingsFile;
  std::string outDir = ".";
  std::string namePattern = DEFAULT_NAME_PATTERN;
  bool pdf = false;
  bool metadata = false;
  bool json = false;
  bool quiet = false;
};

struct ParsedCommandLine {
  std::optional<CommandLine> commandLine;  // absent: nothing to run
  int exitCode = 0;                        // when absent: 0 after --help/--version, else a usage error
};

// `args` without the program name. Help, version and usage errors are written here.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, Console& console);

// "NAME=VALUE" split at the first "="; false when there is no "=" or the name is empty.
bool SplitSetting(const std::string& pair, std::string& name, std::string& value);

// Why a file name pattern cannot be used, or "" when it can.
std::string PatternProblem(const std::string& pattern);

std::string VersionText();

}  // namespace trevalon_scan
