// Capform's "settings.json": any file content is read over the defaults, then written and
// read again. The four known members keep their types and their places in front, a damaged
// file is put aside rather than lost, and what was written reads back as it was.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scan_engine/settings_file.h"
#include "scanner_api/capabilities_json_values.h"
#include "tests/fuzz/fuzz_support.h"

using scanner_api::Json;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SilenceStandardOutput();
  const std::string bytes(fuzz::AsText(data, size));
  const std::string path = fuzz::ScratchPath("settings.json");
  std::error_code ec;
  std::filesystem::remove(path + ".bad", ec);
  WriteFile(path, bytes);

  Json settings = scan_engine::DefaultSettings();
  const scan_engine::SettingsLoadResult loaded = scan_engine::LoadSettingsFile(path, settings);
  if (loaded.outcome == scan_engine::SettingsLoadResult::Outcome::Damaged) {
    FUZZ_CHECK(scanner_api::SameValue(settings, scan_engine::DefaultSettings()));
    FUZZ_CHECK(loaded.keptAs == path + ".bad");
    FUZZ_CHECK(ReadFile(loaded.keptAs) == bytes);
    FUZZ_CHECK(!std::filesystem::exists(path));
  } else {
    FUZZ_CHECK(loaded.outcome == scan_engine::SettingsLoadResult::Outcome::Loaded);
  }

  auto member = settings.begin();
  FUZZ_CHECK(member.key() == "ScannerAddress" && member->is_string());
  ++member;
  FUZZ_CHECK(member.key() == "SaveImageMetadata" && member->is_boolean());
  ++member;
  FUZZ_CHECK(member.key() == "ManualMode" && member->is_boolean());
  ++member;
  FUZZ_CHECK(member.key() == "Configuration" && member->is_object());

  FUZZ_CHECK(scan_engine::SaveSettingsFile(path, settings));
  const std::string written = ReadFile(path);
  for (char c : written) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);  // ASCII only
  FUZZ_CHECK(written.empty() || written.back() != '\n');

  Json again = scan_engine::DefaultSettings();
  FUZZ_CHECK(scan_engine::LoadSettingsFile(path, again).outcome == scan_engine::SettingsLoadResult::Outcome::Loaded);
  FUZZ_CHECK(scanner_api::SameValue(again, settings));
  return 0;
}
