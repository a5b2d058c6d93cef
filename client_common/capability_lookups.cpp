/*
 * Reads the capabilities document through GetFromDictionary, plus the conversions SpinNumber,
 * ValueText and IsTruthy that turn the JSON value a read yields into what a widget needs. The list
 * and range helpers pass their results through these conversions. As a result, a list entry that
 * is not an array yields no choices, and a range bound that is missing or not a number becomes 0.
 */
#include "client_common/capability_lookups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scanner_api/capabilities.h"
#include "scanner_api/outside_numbers.h"

namespace client_common {

using scanner_api::GetFromDictionary;

Json AllowedValues(const Json& capabilities, const std::string& key) {
  return GetFromDictionary(capabilities, Json::array(), {"Configuration", key});
}

std::vector<std::string> ChoiceTexts(const Json& allowedValues) {
  std::vector<std::string> texts;
  if (!allowedValues.is_array()) return texts;
  for (const auto& member : allowedValues) texts.push_back(ValueText(member));
  return texts;
}

std::vector<std::string> DpiChoiceTexts(const Json& capabilities) {
  std::vector<std::string> texts;
  const Json list = AllowedValues(capabilities, "DPI");
  if (!list.is_array()) return texts;
  for (const auto& member : list)
    if (scanner_api::WholeNumberIn(member)) texts.push_back(ValueText(member));  // beyond 64 bits: left out
  return texts;
}

Json DefaultValue(const Json& capabilities, const std::string& key, const Json& fallback) {
  return GetFromDictionary(capabilities, fallback, {"Defaults", key});
}

SpinRange RangeAt(const Json& capabilities, const std::vector<std::string>& recordPath) {
  auto bound = [&](const char* member) {
    std::vector<std::string> path = recordPath;
    path.push_back(member);
    // The fallback 0 given to GetFromDictionary is what makes a missing Min or Max come out as 0
    // after SpinNumber.
    return SpinNumber(GetFromDictionary(capabilities, 0, path));
  };
  SpinRange range;
  range.min = bound("Min");
  range.max = bound("Max");
  return range;
}

std::string LabelAt(const Json& capabilities, const std::vector<std::string>& recordPath,
                    const std::string& missing) {
  std::vector<std::string> path = recordPath;
  path.push_back("Label");
  return ValueText(GetFromDictionary(capabilities, missing, path));
}

int SpinNumber(const Json& value) {
  constexpr long long lo = std::numeric_limits<int>::min();
  constexpr long long hi = std::numeric_limits<int>::max();
  // Unsigned values are handled first and capped only from above, so 5000000000 becomes
  // 2147483647.
  if (value.is_number_unsigned())
    return static_cast<int>(std::min<unsigned long long>(value.get<unsigned long long>(), hi));
  if (value.is_number_integer()) return static_cast<int>(std::clamp(value.get<long long>(), lo, hi));
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return 0;
    // Truncation toward zero happens before clamping: -2.7 gives -2, and 3e10 gives 2147483647.
    return static_cast<int>(std::clamp(std::trunc(d), static_cast<double>(lo), static_cast<double>(hi)));
  }
  return 0;
}

std::string ValueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  // Numbers, lists and objects come out as the JSON text WriteJson makes, so the number 300 shows
  // as 300.
  return scanner_api::WriteJson(value);
}

bool IsTruthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  // Any nonzero number counts as set, so 0.5 is truthy and 0.0 is not.
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return true;
}

}  // namespace client_common
