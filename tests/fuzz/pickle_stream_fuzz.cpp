// The settings files "Probex.pkl" and "Onetap.pkl": the data-only pickle stream reader over
// any bytes, and the two programs' readers of the file. What was read is written again and
// must read back the same; each program takes the values in order up to the first one that
// does not fit its place.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "probex/probex_settings.h"
#include "client_common/settings_codec.h"
#include "tests/fuzz/fuzz_support.h"
#ifdef FUZZ_WITH_ONETAP
#include "onetap/onetap_settings.h"
#endif

namespace {

std::vector<client_common::PickleValue> ReadAll(const std::string& bytes, std::string& error) {
  client_common::PickleStreamReader reader(bytes);
  std::vector<client_common::PickleValue> values;
  // Every value takes at least one byte: more values than bytes means the reader is stuck.
  while (auto value = reader.Next(error)) {
    values.push_back(std::move(*value));
    FUZZ_CHECK(values.size() <= bytes.size());
  }
  FUZZ_CHECK(reader.AtEnd());
  return values;
}

// How many leading values a reader takes whose places `textPlaces` must hold texts.
int ExpectedTaken(const std::vector<client_common::PickleValue>& values, int count, const std::set<int>& textPlaces) {
  int taken = 0;
  for (; taken < count && taken < static_cast<int>(values.size()); ++taken) {
    if (textPlaces.count(taken) && !client_common::PickleText(values[taken])) break;
  }
  return taken;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::AsText(data, size));
  std::string error;
  const std::vector<client_common::PickleValue> values = ReadAll(bytes, error);

  std::string again;
  const std::vector<client_common::PickleValue> reread = ReadAll(client_common::EncodePickleStream(values), again);
  FUZZ_CHECK(again.empty());
  FUZZ_CHECK(reread == values);

  const std::string path = fuzz::ScratchPath("settings.pkl");
  WriteFile(path, bytes);

  probex::ProbexSettings bench;
  FUZZ_CHECK(probex::LoadProbexSettings(path, bench) == ExpectedTaken(values, 5, {0, 1, 2, 3, 4}));

#ifdef FUZZ_WITH_ONETAP
  onetap::OnetapSettings settings;
  const onetap::SettingsReadResult result = onetap::ReadOnetapSettings(path, settings);
  FUZZ_CHECK(result.fileExisted);
  FUZZ_CHECK(result.valuesRead == ExpectedTaken(values, onetap::SETTINGS_VALUE_COUNT, {0, 1, 2, 3, 4, 9, 29}));
  FUZZ_CHECK((result.valuesRead == onetap::SETTINGS_VALUE_COUNT) == result.error.empty());
  FUZZ_CHECK(onetap::IsImageFilePref(settings.imageFilePrefs));

  // Written whole and read back: all 51 values, the same file.
  const std::string copy = fuzz::ScratchPath("copy.pkl");
  std::string writeError;
  FUZZ_CHECK(onetap::WriteOnetapSettings(copy, settings, writeError));
  onetap::OnetapSettings back;
  const onetap::SettingsReadResult second = onetap::ReadOnetapSettings(copy, back);
  FUZZ_CHECK(second.valuesRead == onetap::SETTINGS_VALUE_COUNT && second.error.empty());
  FUZZ_CHECK(onetap::EncodeOnetapSettings(back) == onetap::EncodeOnetapSettings(settings));

  onetap::SettingsTabValues tab;
  FUZZ_CHECK(onetap::ReadSettingsTabValues(path, tab).valuesRead == ExpectedTaken(values, 10, {3, 4, 9}));
#endif
  return 0;
}
