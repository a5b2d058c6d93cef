/*
 * Turns a settings file into a ReplaySettings. ReadReplaySettings reads the bytes from a path or
 * standard input under a size cap, then ReplaySettingsFromText checks the JSON shape and copies
 * the address and configuration. Each failure sets problem to one short reason, so the caller only
 * needs to check problem.
 */
#include "trevalon_scan/replay_settings.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

using scanner_api::Json;

namespace {

// Far above any settings file; a stream that never ends is not read forever.
constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

// Reads at most kMaxBytes + 1 bytes, so that "too large" can be told.
bool ReadAll(std::istream& in, std::string& text) {
  text.clear();
  char buffer[65536];
  // Reading stops once text holds more than kMaxBytes, or when a read brings nothing at the end of
  // input.
  while (text.size() <= kMaxBytes && in.read(buffer, sizeof buffer).gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // End of input sets eofbit and failbit, which is no failure here; only badbit means the read
  // went wrong.
  return !in.bad();
}

const char* KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array:
      return "a list";
    case Json::value_t::string:
      return "a text";
    case Json::value_t::boolean:
      return "true or false";
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    // Every type not named above lands here.
    default:
      return "a number";
  }
}

}  // namespace

ReplaySettings ReplaySettingsFromText(const std::string& text) {
  ReplaySettings settings;
  Json parsed;
  if (!scanner_api::TryParseJson(text, parsed)) {
    settings.problem = "not JSON";
    return settings;
  }
  if (!parsed.is_object()) {
    settings.problem = std::string("not a JSON object but ") + KindOf(parsed);
    return settings;
  }
  // ScannerAddress is optional, but when present it must be a string.
  const auto address = parsed.find("ScannerAddress");
  if (address != parsed.end()) {
    if (!address->is_string()) {
      settings.problem = "its member \"ScannerAddress\" is not a text";
      return settings;
    }
    settings.address = address->get<std::string>();
  }
  const auto configuration = parsed.find("Configuration");
  if (configuration == parsed.end()) {
    // A file that is not Capform's would otherwise replay nothing without a word.
    std::string found;
    // Lists the top-level names for the message: {"a":1,"b":2} gives "a", "b".
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
      found += (found.empty() ? "\"" : ", \"") + TerminalText(it.key()) + "\"";
    }
    settings.problem = "no \"Configuration\" object; found " + (found.empty() ? std::string("an empty object") : found);
    return settings;
  }
  if (!configuration->is_object()) {
    settings.problem = "its member \"Configuration\" is not an object";
    return settings;
  }
  settings.configuration = *configuration;
  return settings;
}

ReplaySettings ReadReplaySettings(const std::string& path, std::istream& standardInput) {
  std::string text;
  bool read = false;
  if (path == "-") {
    read = ReadAll(standardInput, text);
  } else {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // With an error_code, status does not throw; a failed lookup gives a status that exists reads
    // as false, so it reports no such file.
    if (!fs::exists(status)) return {"", Json::object(), "no such file"};
    if (fs::is_directory(status)) return {"", Json::object(), "is a folder"};
    std::ifstream in(path, std::ios::binary);
    read = in && ReadAll(in, text);
  }
  if (!read) return {"", Json::object(), "cannot be read"};
  // Checked on the length read: exactly kMaxBytes is accepted, one byte more is not.
  if (text.size() > kMaxBytes) return {"", Json::object(), "larger than a settings file can be (16 MiB)"};
  return ReplaySettingsFromText(text);
}

}  // namespace trevalon_scan
