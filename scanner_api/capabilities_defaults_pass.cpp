#include "scanner_api/capabilities_defaults_pass.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "scanner_api/capabilities_json_values.h"
#include "scanner_api/capabilities_saved_value_validator.h"
#include "scanner_api/outside_numbers.h"

namespace scanner_api {

std::string DropDownText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return WriteJson(value);
}

std::optional<Json> ControlValueFor(const ControlDefinition& control, const Json& value) {
  if (control.kind == ControlKind::NumberBox) {
    const auto number = value.is_string()
                            ? ParseWholeNumber(value.get_ref<const std::string&>(), control.min, control.max)
                            : WholeNumberIn(value, control.min, control.max);
    if (!number) return std::nullopt;
    return Json(*number);
  }
  const std::string text = DropDownText(value);
  const auto item = std::find(control.items.begin(), control.items.end(), text);
  if (item == control.items.end()) return std::nullopt;
  if (control.kind == ControlKind::TextDropDown) return Json(*item);
  const auto number = ParseWholeNumber(*item);  // the derivation keeps only items a 64-bit integer holds
  if (!number) return std::nullopt;
  return Json(*number);
}

DefaultsPassResult RunDefaultsPass(const Json& capabilities, const std::vector<ControlDefinition>& controls,
                                   const Json& savedConfiguration) {
  DefaultsPassResult result;
  if (!capabilities.is_object()) return result;
  const auto defaults = capabilities.find("Defaults");
  if (defaults == capabilities.end() || !defaults->is_object()) return result;

  // Indexed once, so a scanner with thousands of settings costs no more per setting than one with ten.
  std::unordered_map<std::string_view, const ControlDefinition*> byName;
  byName.reserve(controls.size());
  for (const ControlDefinition& control : controls) byName.try_emplace(control.name, &control);
  static const Json kNoSavedValues = Json::object();
  const Json& saved = savedConfiguration.is_object() ? savedConfiguration : kNoSavedValues;
  const SavedValueValidator validator(capabilities, saved);

  for (auto it = defaults->begin(); it != defaults->end(); ++it) {
    const auto found = byName.find(it.key());
    if (found == byName.end()) {
      result.stoppedAt = it.key();
      break;
    }
    const ControlDefinition& control = *found->second;
    const Json chosen = validator.InitialValue(it.key(), it.value());
    // A saved value the control cannot hold gives way to the default; when the default cannot
    // be held either, the setting stays out of the configuration.
    auto value = ControlValueFor(control, chosen);
    if (!value && !SameValue(chosen, it.value())) value = ControlValueFor(control, it.value());
    if (!value) {
      result.notApplied.push_back(it.key());
      continue;
    }
    // The names of "Defaults" are unique: appended without the ordered object's linear search.
    result.settings.get_ref<Json::object_t&>().emplace_back(it.key(), std::move(*value));
  }
  return result;
}

}  // namespace scanner_api
