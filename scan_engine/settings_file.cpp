/*
 * Loads, merges and saves the settings JSON. DefaultSettings gives the starting object.
 * ReadSettingsFile merges a file into it, skipping known members whose type does not fit.
 * LoadSettingsFile does the same and moves a damaged file aside as path + ".bad". SaveSettingsFile
 * writes the whole text through durable_files. A read only adds or replaces members of the
 * caller's object.
 */
#include "scan_engine/settings_file.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "durable_files/whole_file.h"

namespace scan_engine {

namespace fs = std::filesystem;

Json DefaultSettings() {
  Json settings = Json::object();
  settings["ScannerAddress"] = "";
  settings["SaveImageMetadata"] = false;
  settings["ManualMode"] = false;
  settings["Configuration"] = Json::object();
  return settings;
}

namespace {

// A known member keeps its default unless the file's value has the type the program uses.
bool TypeFits(const std::string& name, const Json& value) {
  if (name == "ScannerAddress") return value.is_string();
  if (name == "SaveImageMetadata" || name == "ManualMode") return value.is_boolean();
  if (name == "Configuration") return value.is_object();
  // An unknown name is never skipped, whatever the type of its value.
  return true;
}

bool IsKnownMember(const std::string& name) {
  return name == "ScannerAddress" || name == "SaveImageMetadata" || name == "ManualMode" ||
         name == "Configuration";
}

bool ReadRegularFile(const std::string& path, std::string& text) {
  std::error_code ec;
  // A directory or other non-regular path fails here before the reader is called. The error-code
  // overload keeps the check from throwing.
  return fs::is_regular_file(path, ec) && durable_files::ReadWholeFile(path, text);
}

}  // namespace

SettingsLoadResult::Outcome ReadSettingsFile(const std::string& path, Json& settings, std::string& why,
                                             std::vector<std::string>* skipped) {
  std::error_code ec;
  // symlink_status does not follow a link. A dangling link therefore counts as present and then
  // fails as Damaged, not Missing.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    why = "no such file";
    return SettingsLoadResult::Outcome::Missing;
  }
  std::string text;
  if (!ReadRegularFile(path, text)) {
    why = "cannot be read";
    return SettingsLoadResult::Outcome::Damaged;
  }
  Json parsed;
  // A valid JSON array or number is still Damaged, because only an object can be merged.
  if (!scanner_api::TryParseJson(text, parsed) || !parsed.is_object()) {
    why = "not a JSON object";
    return SettingsLoadResult::Outcome::Damaged;
  }
  for (auto it = parsed.begin(); it != parsed.end(); ++it) {
    // With {"ManualMode": "yes"}, the default false stays and "ManualMode" is recorded in skipped.
    if (IsKnownMember(it.key()) && !TypeFits(it.key(), it.value())) {
      if (skipped) skipped->push_back(it.key());
      continue;
    }
    // Merging starts only after the whole text has parsed, so a damaged file never leaves settings
    // half changed.
    settings[it.key()] = it.value();
  }
  why.clear();
  return SettingsLoadResult::Outcome::Loaded;
}

SettingsLoadResult LoadSettingsFile(const std::string& path, Json& settings) {
  SettingsLoadResult result;
  std::string why;
  result.outcome = ReadSettingsFile(path, settings, why);
  // Missing and Loaded return as they are; only Damaged moves the file.
  if (result.outcome != SettingsLoadResult::Outcome::Damaged) return result;

  // Keep what the user had: it may be hand-edited and worth repairing.
  std::error_code ec;
  const std::string keptAs = path + ".bad";
  fs::rename(path, keptAs, ec);
  // When the rename fails, keptAs stays empty and the file stays where it was.
  if (!ec) result.keptAs = keptAs;
  return result;
}

bool SaveSettingsFile(const std::string& path, const Json& settings) {
  const std::string text = scanner_api::WriteJson(settings);
  std::string error;
  const bool ok = durable_files::WriteWholeFile(path, text, error);
  if (!ok) std::cout << "Error: Unable to write settings file '" << path << "'" << std::endl;
  return ok;
}

}  // namespace scan_engine
