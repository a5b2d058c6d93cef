// The capabilities document as Probex and Onetap read it: every setting of the fixed
// catalogue by its key path (allowed values, default, range record and caption), the
// sub-control walks of the six mode settings, the cropping choices, and Onetap's copy of
// the defaults into its configuration record with the body text made from it.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "client_common/capability_lookups.h"
#include "client_common/control_catalogue.h"
#include "client_common/cropping_lookups.h"
#include "client_common/sub_control_finder.h"
#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"
#include "tests/fuzz/fuzz_support.h"
#ifdef FUZZ_WITH_ONETAP
#include "onetap/config_record.h"
#endif

using scanner_api::Json;

namespace {

const std::vector<std::string> kModeSettings = {"ColorDropOut",           "ColorBalanceMode",
                                                "ForegroundBoldnessMode", "BackgroundSmoothingMode",
                                                "BinarizationMode",       "ColorAutoBrightnessMode"};
const std::vector<std::string> kWalkLabels = {"Aggressiveness", "Brightness", "Contrast", "Red", "Green", "Blue"};

// The lookup returns what the path reaches, or the caller's default.
Json Lookup(const Json& document, const Json& fallback, const std::vector<std::string>& path) {
  const Json value = scanner_api::GetFromDictionary(document, fallback, path);
  const Json* reached = fuzz::WalkKeys(document, path);
  FUZZ_CHECK(scanner_api::SameValue(value, reached ? *reached : fallback));
  return value;
}

void ReadCatalogue(const Json& document) {
  for (const auto& controlEntry : client_common::ControlCatalogue()) {
    const Json allowed = client_common::AllowedValues(document, controlEntry.key);
    const std::vector<std::string> choices = client_common::ChoiceTexts(allowed);
    if (!allowed.is_array()) FUZZ_CHECK(choices.empty());

    const Json fallback = controlEntry.kind == client_common::WidgetKind::Combo ? Json("") : Json(0);
    const Json value = client_common::DefaultValue(document, controlEntry.key, fallback);
    (void)client_common::ValueText(value);
    (void)client_common::SpinNumber(value);
    (void)client_common::IsTruthy(value);

    if (!controlEntry.rangePath.empty()) {
      // A whole number that fits a spin control is taken as it stands; a missing bound is 0.
      const client_common::SpinRange range = client_common::RangeAt(document, controlEntry.rangePath);
      for (const auto& [member, bound] : {std::pair{"Min", range.min}, std::pair{"Max", range.max}}) {
        std::vector<std::string> boundPath = controlEntry.rangePath;
        boundPath.push_back(member);
        const Json* reached = fuzz::WalkKeys(document, boundPath);
        if (!reached) {
          FUZZ_CHECK(bound == 0);
        } else if (reached->is_number_unsigned()) {
          if (reached->get<unsigned long long>() <= INT_MAX) FUZZ_CHECK(bound == reached->get<long long>());
        } else if (reached->is_number_integer()) {
          const long long value = reached->get<long long>();
          if (value >= INT_MIN && value <= INT_MAX) FUZZ_CHECK(bound == value);
        }
      }
      const std::string label = client_common::LabelAt(document, controlEntry.rangePath, "?");
      std::vector<std::string> labelPath = controlEntry.rangePath;
      labelPath.push_back("Label");
      if (!fuzz::WalkKeys(document, labelPath)) FUZZ_CHECK(label == "?");
    }
  }
  (void)client_common::DpiChoiceTexts(document);
  // The no-primary record's caption, read at its fixed path.
  (void)Lookup(document, "?", {"SubControls", "#NoPrimaryControl#", "MaxDocumentLength", "MaxDocumentLength", "Label"});
  (void)Lookup(document, Json::object(), {"Defaults"});
}

void WalkModes(const Json& document) {
  for (const auto& mode : kModeSettings) {
    for (const auto& selected : client_common::ChoiceTexts(client_common::AllowedValues(document, mode))) {
      const auto found = client_common::FindSubControls(document, mode, selected, "?");
      const Json* map = fuzz::WalkKeys(document, {"SubControls", selected, mode});
      FUZZ_CHECK(found.size() == (map && map->is_object() ? map->size() : 0));
      if (!found.empty()) {
        std::size_t i = 0;
        for (auto it = map->begin(); it != map->end(); ++it, ++i) FUZZ_CHECK(found[i].name == it.key());
      }
    }
    for (const auto& label : kWalkLabels) (void)client_common::SubControlNamesWithLabel(document, mode, label, "?");
  }
  for (const auto& mode : client_common::ChoiceTexts(client_common::AllowedValues(document, "CroppingMode"))) {
    for (const auto& image : client_common::CroppingImagesForMode(document, mode)) {
      (void)client_common::CroppingImageHasSubControls(document, image);
    }
  }
}

void CopyDefaults(const Json& document) {
#ifdef FUZZ_WITH_ONETAP
  onetap::ConfigRecord record;
  record.CopyDefaults(document);
  const std::string body = record.BodyText();
  FUZZ_CHECK(body.find(' ') == std::string::npos);
  // Blanks go, even inside texts, but what is left is still one JSON object.
  Json reread;
  FUZZ_CHECK(scanner_api::TryParseJson(body, reread));
  FUZZ_CHECK(reread.is_object() && reread.size() == 1 && reread.contains("Configuration"));
#else
  (void)document;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SilenceStandardOutput();
  Json document;
  if (!scanner_api::TryParseJson(fuzz::AsText(data, size), document)) return 0;
  ReadCatalogue(document);
  WalkModes(document);
  CopyDefaults(document);
  return 0;
}
