#include "scan_engine/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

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
  return true;
}

bool IsKnownMember(const std::string& name) {
  return name == "ScannerAddress" || name == "SaveImageMetadata" || name == "ManualMode" ||
         name == "Configuration";
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  text = buffer.str();
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SettingsLoadResult::Outcome ReadSettingsFile(const std::string& path, Json& settings, std::string& why,
                                             std::vector<std::string>* skipped) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) {
    why = "no such file";
    return SettingsLoadResult::Outcome::Missing;
  }
  std::string text;
  if (!ReadWholeFile(path, text)) {
    why = "cannot be read";
    return SettingsLoadResult::Outcome::Damaged;
  }
  Json parsed;
  if (!scanner_api::TryParseJson(text, parsed) || !parsed.is_object()) {
    why = "not a JSON object";
    return SettingsLoadResult::Outcome::Damaged;
  }
  for (auto it = parsed.begin(); it != parsed.end(); ++it) {
    if (IsKnownMember(it.key()) && !TypeFits(it.key(), it.value())) {
      if (skipped) skipped->push_back(it.key());
      continue;
    }
    settings[it.key()] = it.value();
  }
  why.clear();
  return SettingsLoadResult::Outcome::Loaded;
}

SettingsLoadResult LoadSettingsFile(const std::string& path, Json& settings) {
  SettingsLoadResult result;
  std::string why;
  result.outcome = ReadSettingsFile(path, settings, why);
  if (result.outcome != SettingsLoadResult::Outcome::Damaged) return result;

  // Keep what the user had: it may be hand-edited and worth repairing.
  std::error_code ec;
  const std::string keptAs = path + ".bad";
  fs::rename(path, keptAs, ec);
  if (!ec) result.keptAs = keptAs;
  return result;
}

bool SaveSettingsFile(const std::string& path, const Json& settings) {
  const std::string text = scanner_api::WriteJson(settings);
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  bool ok = false;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
      std::error_code ec;
      fs::rename(temp, path, ec);
      ok = !ec;
    }
    if (!ok) ::unlink(temp.c_str());
  }
  if (!ok) std::cout << "Error: Unable to write settings file '" << path << "'" << std::endl;
  return ok;
}

}  // namespace scan_engine
