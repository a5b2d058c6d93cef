#include "scanner_api/capabilities.h"

#include <algorithm>
#include <cstdio>

#include "scanner_api/capabilities_json_values.h"
#include "scanner_api/outside_numbers.h"
#include "scanner_api/outside_text.h"

namespace scanner_api {

namespace {

// Deeper lists or objects inside an allowed-values list are shown by their bracket alone:
// nobody can pick such a value, and writing it out in full would need unbounded recursion.
constexpr std::size_t kItemTextDepthLimit = 64;

void PrintMissingKeyWarning(const std::vector<std::string>& keys) {
  std::string path;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) path += '.';
    path += keys[i];
  }
  // One write per line, so lines from two threads never interleave.
  const std::string line = "Warning... '" + TextFromOutside(path) + "' key does not exist\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

Json GetFromDictionary(const Json& object, const Json& defaultValue, const std::vector<std::string>& keys) {
  const Json* current = &object;
  for (const auto& key : keys) {
    if (!current->is_object()) {
      PrintMissingKeyWarning(keys);
      return CopyJson(defaultValue);
    }
    auto it = current->find(key);
    if (it == current->end()) {
      PrintMissingKeyWarning(keys);
      return CopyJson(defaultValue);
    }
    current = &*it;
  }
  return CopyJson(*current);
}

bool ContainsMinMaxLabel(const Json& definition) {
  return definition.is_object() && definition.contains("Min") && definition.contains("Max") &&
         definition.contains("Label");
}

std::string ItemText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (NestedDeeperThan(value, kItemTextDepthLimit)) return value.is_array() ? "[...]" : "{...}";
  return WriteJson(value);
}

StrList ConvertListToStrList(const Json& allowedValues) {
  StrList result;
  if (!allowedValues.is_array()) {
    result.type = ApiType::Text;
    return result;
  }
  const bool allIntegers = std::all_of(allowedValues.begin(), allowedValues.end(),
                                       [](const Json& v) { return IsInteger(v); });
  result.type = allIntegers ? ApiType::Integer : ApiType::Text;
  result.items.reserve(allowedValues.size());
  for (const auto& v : allowedValues) {
    // An integer beyond the 64-bit range is a value the control cannot send: left out.
    if (allIntegers && !WholeNumberIn(v)) continue;
    result.items.push_back(ItemText(v));
  }
  return result;
}

std::string CapformConfigurationText(const Json& scanConfiguration) { return WriteJson(scanConfiguration); }

std::string ConfigurationBodyText(const Json& settingsMap) {
  std::string text = "{\"Configuration\":\n" + WriteJson(settingsMap) + "\n}";
  std::erase(text, ' ');
  return text;
}

}  // namespace scanner_api
