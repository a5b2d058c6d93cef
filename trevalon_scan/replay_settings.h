#pragma once
// What a scan replays of a Capform settings.json (--settings): the scanner's address and the
// saved "Configuration". Read from a file, a pipe such as <(...), or standard input ("-").
// Only read, never written.
#include <istream>
#include <string>

#include "scanner_api/json_text.h"

namespace trevalon_scan {

struct ReplaySettings {
  std::string address;  // "" when the file names none
  scanner_api::Json configuration = scanner_api::Json::object();
  std::string problem;  // why the file cannot be used; "" when it can
};

// `path` "-" reads `standardInput`.
ReplaySettings ReadReplaySettings(const std::string& path, std::istream& standardInput);

// The same for the text itself.
ReplaySettings ReplaySettingsFromText(const std::string& text);

}  // namespace trevalon_scan
