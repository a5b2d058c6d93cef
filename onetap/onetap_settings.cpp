/*
 * Reads and writes the settings file as a stream of pickle values. VisitInFileOrder fixes the
 * position of each fixed field. EncodeOnetapSettings writes those fields, then up to two trailing
 * flags for the PDF options. ReadOnetapSettings reads them back through ReadValues, which stops at
 * the first value its callback refuses. ReadSettingsTabValues reuses ReadValues to take only three
 * texts from the first ten values. Fields are filled as they are read, so a failed read leaves
 * earlier fields set and later ones unchanged.
 */
#include "onetap/onetap_settings.h"

#include <filesystem>
#include <type_traits>
#include <vector>

#include "durable_files/whole_file.h"

namespace onetap {
namespace {

// Calls f(field) for every value of the file, in file order.
template <class Settings, class F>
void VisitInFileOrder(Settings& s, F&& f) {
  // Each call's position is the field's index in the file: moving or inserting a field shifts
  // where every later stored value lands, and the reader indexes this list up to
  // SETTINGS_VALUE_COUNT - 1.
  f(s.scannerName); f(s.dot); f(s.domain); f(s.filename); f(s.outputDestination);
  f(s.dpi); f(s.colorMode); f(s.skipBlankPages); f(s.scanSide); f(s.ocpName);
  f(s.ecdo); f(s.ecdoAggressiveness); f(s.autoStart); f(s.brightness); f(s.brightnessAggressiveness);
  f(s.balance); f(s.balanceAggressiveness); f(s.boldness); f(s.boldnessAggressiveness); f(s.smoothing);
  f(s.smoothingAggressiveness); f(s.binarization); f(s.maxDocLength); f(s.brightnessContrast);
  f(s.balanceRed); f(s.balanceGreen); f(s.balanceBlue); f(s.binarizationContrast); f(s.outputType);
  f(s.imageFilePrefs); f(s.multifeedSensitivity); f(s.multifeedResponse); f(s.postScanRotation);
  f(s.edgeFill); f(s.scanSource); f(s.skipBlankPagesContent); f(s.imageBorder);
  f(s.documentFeederTimeout); f(s.documentFeederTimeoutResponse); f(s.transportHandling);
  f(s.jpegQuality); f(s.holeFill); f(s.croppingMode); f(s.croppingImage); f(s.imageOffsetX);
  f(s.imageOffsetY); f(s.imageWidth); f(s.imageHeight); f(s.colorSharpen); f(s.colorBrightness);
  f(s.colorContrast);
}

// Reads values one by one and hands each to `take`, which returns false to refuse it. The file
// may end without complaint once `required` values have been read.
template <class Take>
SettingsReadResult ReadValues(const std::string& path, int count, Take&& take, int required = -1) {
  SettingsReadResult result;
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, returns no error and fileExisted
  // false, so the caller keeps its values.
  if (!std::filesystem::exists(path, ec)) return result;
  result.fileExisted = true;
  std::string bytes;
  if (!durable_files::ReadWholeFile(path, bytes)) {
    result.error = "cannot open " + path;
    return result;
  }
  client_common::PickleStreamReader reader(std::move(bytes));
  while (result.valuesRead < count) {
    std::string error;
    std::optional<client_common::PickleValue> value = reader.Next(error);
    // A clean end of the stream after `required` values is success. For example, a file holding
    // only the fixed values, without the PDF flags, reads without error. With the default of -1,
    // any early end is an error.
    if (!value && error.empty() && required >= 0 && result.valuesRead >= required) return result;
    if (!value) {
      result.error = error.empty() ? "the file ends after " + std::to_string(result.valuesRead) + " values"
                                   : error;
      return result;
    }
    // When `take` refuses a value, it has already set the error, and valuesRead stays at the
    // refused index.
    if (!take(result.valuesRead, *value, result.error)) return result;
    // valuesRead counts accepted values only.
    ++result.valuesRead;
  }
  return result;
}

}  // namespace

bool IsImageFilePref(const std::string& text) {
  return text == SAVE_ONLY || text == OPEN_FILE_EXPLORER || text == VIEW;
}

std::string EncodeOnetapSettings(const OnetapSettings& settings) {
  std::vector<client_common::PickleValue> values;
  values.reserve(SETTINGS_VALUE_COUNT);
  VisitInFileOrder(settings, [&](const auto& field) { values.emplace_back(field); });
  // saveJobAsPdf is written whenever makePdfSearchable is, since the searchable flag sits after
  // it. For example, (false, true) writes false then true, (true, false) writes only true, and
  // both off writes neither.
  if (settings.saveJobAsPdf || settings.makePdfSearchable) values.emplace_back(settings.saveJobAsPdf);
  // Here makePdfSearchable is known to be true, so the literal is its value.
  if (settings.makePdfSearchable) values.emplace_back(true);
  return client_common::EncodePickleStream(values);
}

SettingsReadResult ReadOnetapSettings(const std::string& path, OnetapSettings& settings) {
  // Pointers to the fields in file order, so each value lands as soon as it is read.
  std::vector<std::variant<std::string*, SettingValue*>> fields;
  // The pointers refer into `settings`, which outlives the whole read.
  VisitInFileOrder(settings, [&](auto& field) { fields.emplace_back(&field); });
  // Two more than the fixed count allows for the trailing flags; passing the fixed count as
  // required lets them be absent.
  return ReadValues(path, SETTINGS_VALUE_COUNT + 2,
                    [&](int index, client_common::PickleValue& value, std::string& error) {
    if (index >= SETTINGS_VALUE_COUNT) {
      // The first value after the fixed ones is saveJobAsPdf, the next makePdfSearchable.
      bool& option = index == SETTINGS_VALUE_COUNT ? settings.saveJobAsPdf : settings.makePdfSearchable;
      const bool* flag = client_common::PickleFlag(value);
      const std::int64_t* number = client_common::PickleInteger(value);
      if (!flag && !number) {
        error = "value " + std::to_string(index + 1) + " is not a flag";
        return false;
      }
      // An integer is also taken as a flag: 0 gives false, and any other number such as 2 gives
      // true.
      option = flag ? *flag : *number != 0;
      return true;
    }
    // Both flags are cleared at the last fixed value, so values held before the read do not
    // survive a file without them. When the file has them, the next indices set them again.
    if (index == SETTINGS_VALUE_COUNT - 1) {
      // Off unless the values after the 51st follow.
      settings.saveJobAsPdf = false;
      settings.makePdfSearchable = false;
    }
    // Text fields demand a string value; every other field takes whatever value was read, moved in
    // as it is.
    if (auto** text = std::get_if<std::string*>(&fields[index])) {
      auto* read = std::get_if<std::string>(&value);
      if (!read) {
        error = "value " + std::to_string(index + 1) + " is not a text";
        return false;
      }
      **text = *read;
      // An unknown image-file preference falls back to SAVE_ONLY.
      if (*text == &settings.imageFilePrefs && !IsImageFilePref(settings.imageFilePrefs))
        settings.imageFilePrefs = SAVE_ONLY;
    } else {
      *std::get<SettingValue*>(fields[index]) = std::move(value);
    }
    return true;
  }, SETTINGS_VALUE_COUNT);
}

bool WriteOnetapSettings(const std::string& path, const OnetapSettings& settings, std::string& error) {
  // The whole file is encoded before anything is written; on failure the writer fills `error`.
  return durable_files::WriteWholeFile(path, EncodeOnetapSettings(settings), error);
}

SettingsReadResult ReadSettingsTabValues(const std::string& path, SettingsTabValues& values) {
  // Indices 3, 4 and 9 are filename, outputDestination and ocpName in file order. The other values
  // are read and skipped unchecked. With no required count, a file of fewer than ten values is an
  // error, but texts already taken stay set.
  return ReadValues(path, 10, [&](int index, client_common::PickleValue& value, std::string& error) {
    std::string* target = index == 3 ? &values.filename
                          : index == 4 ? &values.outputDestination
                          : index == 9 ? &values.ocpName
                                       : nullptr;
    if (!target) return true;
    auto* read = std::get_if<std::string>(&value);
    if (!read) {
      error = "value " + std::to_string(index + 1) + " is not a text";
      return false;
    }
    *target = *read;
    return true;
  });
}

}  // namespace onetap
