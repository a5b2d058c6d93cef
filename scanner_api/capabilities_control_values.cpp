// Whether a derived control can show a given value (a default, or an accepted saved value).
#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"

namespace scanner_api {

int DropDownItemIndex(const ControlDefinition& control, const Json& value) {
  if (control.kind == ControlKind::NumberBox || !control.definition.is_array()) return -1;
  // The control writes values of its own type, so only such a value can be one of its items.
  const bool typeFits = control.apiType == ApiType::Integer ? IsInteger(value) : value.is_string();
  if (!typeFits) return -1;
  const Json& items = control.definition;
  for (std::size_t i = 0; i < items.size() && i < control.items.size(); ++i) {
    if (SameValue(items[i], value)) return static_cast<int>(i);
  }
  return -1;
}

bool ControlAcceptsValue(const ControlDefinition& control, const Json& value) {
  if (control.kind != ControlKind::NumberBox) return DropDownItemIndex(control, value) >= 0;
  const auto aboveMin = CompareIntegerWithNumber(value, Json(control.min));
  const auto belowMax = CompareIntegerWithNumber(value, Json(control.max));
  return aboveMin && belowMax && *aboveMin >= 0 && *belowMax <= 0;
}

}  // namespace scanner_api
