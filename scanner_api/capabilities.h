#pragma once
// Reading the scanner's capabilities document: the key-path lookup of Probex and Onetap,
// Capform's control derivation and saved-value validation, and the configuration text forms.
#include <string>
#include <string_view>
#include <vector>

#include "json_text.h"

namespace scanner_api {

inline constexpr std::string_view NO_PRIMARY_CONTROL = "#NoPrimaryControl#";
// Setting names (compared in lower case) that never get a Capform control.
inline const std::vector<std::string> LIST_OF_CONTROLS_TO_SKIP = {"state"};

// Follows the keys from `object`; on a failed step prints
// "Warning... 'k1.k2.k3' key does not exist" on standard output and returns `defaultValue`.
// Whatever stands at the end of the path is returned, null included.
Json GetFromDictionary(const Json& object, const Json& defaultValue, const std::vector<std::string>& keys);

bool ContainsMinMaxLabel(const Json& definition);

enum class ApiType { Integer, Text };

struct StrList {
  ApiType type = ApiType::Integer;
  std::vector<std::string> items;
};
// A list of integers (an empty one included) gives Integer and decimal texts; any other list
// gives Text and its members as they stand. Something that is not a list gives Text, no items.
StrList ConvertListToStrList(const Json& allowedValues);

// A value as a drop-down item or a control's text: a text as it is, anything else as JSON.
std::string ItemText(const Json& value);

enum class ControlKind { NumberBox, IntegerDropDown, TextDropDown };

struct ControlDefinition {
  std::string name;
  ControlKind kind = ControlKind::TextDropDown;
  ApiType apiType = ApiType::Text;
  long long min = 0, max = 0;       // NumberBox
  std::vector<std::string> items;   // drop-downs
  Json definition;                  // as it stood in the document
};

// Capform: one control definition per setting name, in the order the scan tab lays them out.
// A range record makes a number box when at least one whole number lies between its "Min" and
// "Max"; every other definition (an unusable range, an incomplete record, a bare value) makes a
// drop-down, with no items unless it is a list.
std::vector<ControlDefinition> DeriveControls(const Json& capabilities);
// The control that one definition of a setting makes, by the rule above.
ControlDefinition MakeControlDefinition(const std::string& name, const Json& definition);

// Index of the drop-down item that stands for `value`, compared by value and type with the
// allowed values (an integer drop-down takes integers, a text drop-down texts); -1 when none
// does, and always for a number box.
int DropDownItemIndex(const ControlDefinition& control, const Json& value);
// Whether the control can show `value` as it is: a drop-down item (as above), or an integer
// within a number box's range.
bool ControlAcceptsValue(const ControlDefinition& control, const Json& value);

// Capform: whether a saved value counts at all (present, not null/0/""/false/empty).
bool IsTrueValued(const Json& value);
// Capform: the two acceptance tests (listed in "Configuration", or in "SubControls").
// Each call reads the whole document; SavedValueValidator answers many names in linear time.
bool SavedValueIsAccepted(const Json& capabilities, const std::string& name, const Json& saved);
// Capform: the value to apply for a setting: the saved value when it is true-valued,
// differs from the default and is accepted; the default otherwise.
Json ChooseInitialValue(const Json& capabilities, const std::string& name, const Json& defaultValue,
                        const Json& saved);

// Capform's text of the whole scan configuration: the one-line JSON.
std::string CapformConfigurationText(const Json& scanConfiguration);
// Probex/Onetap body text for a settings map (the value of "Configuration"):
// {"Configuration":\n<map>\n} with every blank removed.
std::string ConfigurationBodyText(const Json& settingsMap);

}  // namespace scanner_api

#include "capabilities_saved_value_validator.h"
