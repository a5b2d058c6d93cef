/*
 * Walks the capabilities document's "SubControls" map. Each key is a setting value, and under it
 * each primary setting maps to its sub-controls' records. FindSubControls describes the
 * sub-controls under one selected value. SubControlNamesWithLabel collects names with a given
 * label across all values. Both reach the per-primary map through SubControlMap.
 */
#include "client_common/sub_control_finder.h"

#include <algorithm>

#include "scanner_api/capabilities.h"

namespace client_common {

using scanner_api::GetFromDictionary;

namespace {

const std::string kSubControls = "SubControls";

// The sub-control map of one primary setting under one value, or nullptr.
const Json* SubControlMap(const Json& valueEntry, const std::string& primary) {
  if (!valueEntry.is_object()) return nullptr;
  // An entry under the primary name that is not an object counts as missing.
  for (const auto& [name, entry] : valueEntry.items())
    if (name == primary && entry.is_object()) return &entry;
  return nullptr;
}

FoundSubControl Describe(const std::string& name, const Json& record, const std::string& missingLabel) {
  FoundSubControl found;
  found.name = name;
  // The defaults passed in apply when a key is absent: missingLabel for "Label", 0 for "Min" and
  // "Max".
  found.label = ValueText(GetFromDictionary(record, missingLabel, {"Label"}));
  found.min = SpinNumber(GetFromDictionary(record, 0, {"Min"}));
  found.max = SpinNumber(GetFromDictionary(record, 0, {"Max"}));
  return found;
}

}  // namespace

std::vector<FoundSubControl> FindSubControls(const Json& capabilities, const std::string& primary,
                                             const std::string& selected, const std::string& missingLabel) {
  std::vector<FoundSubControl> result;
  // The fallback array is not an object, so a document without "SubControls" returns empty at the
  // next check.
  const Json subControls = GetFromDictionary(capabilities, Json::array(), {kSubControls});
  if (!subControls.is_object()) return result;
  for (const auto& [value, valueEntry] : subControls.items()) {
    if (value != selected) continue;
    const Json* map = SubControlMap(valueEntry, primary);
    if (!map) continue;
    for (const auto& [name, record] : map->items()) result.push_back(Describe(name, record, missingLabel));
  }
  return result;
}

std::vector<std::string> SubControlNamesWithLabel(const Json& capabilities, const std::string& primary,
                                                  const std::string& label, const std::string& missingLabel) {
  std::vector<std::string> names;
  const Json subControls = GetFromDictionary(capabilities, Json::array(), {kSubControls});
  if (!subControls.is_object()) return names;
  for (const auto& [value, valueEntry] : subControls.items()) {
    const Json* map = SubControlMap(valueEntry, primary);
    if (!map) continue;
    for (const auto& [name, record] : map->items()) {
      if (ValueText(GetFromDictionary(record, missingLabel, {"Label"})) != label) continue;
      // A linear check keeps first-seen order. A name found under two values is listed once.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

}  // namespace client_common
