/*
 * Collects every definition the capabilities document gives one setting, its own "Configuration"
 * member and each "SubControls" entry, and uses that list both to check a typed value and to say
 * what is allowed. DefinitionsOf yields SettingDefinitions in document order; AllowedValue accepts
 * a value when any of them holds it; the two AllowedText overloads describe one definition, or all
 * of them grouped by the setting value that brings each.
 */
#include "trevalon_scan/setting_definitions.h"

#include "scanner_api/capabilities_defaults_pass.h"
#include "scanner_api/outside_numbers.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

using scanner_api::ControlKind;

namespace {

// Null for a non-object or a missing member, so chained lookups stop at the first gap.
const Json* Member(const Json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// "Configuration"'s list for a setting whose definition stands in its no-primary entry
// ("MaxDocumentLength": ["#NoPrimaryControl#"]) only points there: it allows nothing itself.
bool PointsToNoPrimaryEntry(const Json& subControls, const std::string& name, const Json& definition) {
  // Each string element of the array is tried as a top-level "SubControls" key; the definition
  // only points there when that key holds an entry under the setting's name that itself defines
  // the setting. Non-string elements are skipped.
  if (!definition.is_array()) return false;
  for (const Json& element : definition) {
    if (!element.is_string()) continue;
    const Json* byPrimary = Member(subControls, element.get<std::string>());
    const Json* entry = byPrimary ? Member(*byPrimary, name) : nullptr;
    if (entry && Member(*entry, name)) return true;
  }
  return false;
}

std::string JoinedAlternatives(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Example: {"Red","Green","Blue"} gives "Red, Green or Blue"; two values give "A or B"; one
    // value stands alone.
    if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
    text += values[i];
  }
  return text;
}

}  // namespace

std::vector<SettingDefinition> DefinitionsOf(const Json& capabilities, const std::string& name) {
  std::vector<SettingDefinition> definitions;
  static const Json kNone = Json::object();
  const Json* configuration = Member(capabilities, "Configuration");
  const Json* subControls = Member(capabilities, "SubControls");
  // An empty object stands in when "SubControls" is absent, so the loop below runs zero times.
  const Json& s = subControls ? *subControls : kNone;
  if (const Json* own = configuration ? Member(*configuration, name) : nullptr;
      own && !PointsToNoPrimaryEntry(s, name, *own)) {
    definitions.push_back({std::nullopt, scanner_api::MakeControlDefinition(name, *own)});
  }
  // Outer keys are another setting's values, inner keys the setting they belong to; Condition
  // takes the inner key as setting and the outer key as value.
  for (auto byValue = s.begin(); byValue != s.end(); ++byValue) {
    if (!byValue->is_object()) continue;
    for (auto entry = byValue->begin(); entry != byValue->end(); ++entry) {
      const Json* definition = Member(*entry, name);
      if (!definition) continue;
      // An entry under the setting's own name is its no-primary entry: it holds always.
      std::optional<Condition> with;
      if (entry.key() != name) with = Condition{entry.key(), byValue.key()};
      definitions.push_back({with, scanner_api::MakeControlDefinition(name, *definition)});
    }
  }
  return definitions;
}

std::optional<Json> AllowedValue(const ControlDefinition& control, const std::vector<SettingDefinition>& definitions,
                                 const std::string& text) {
  Json typed;
  if (control.apiType == scanner_api::ApiType::Integer) {
    // A "+" is stripped only before a digit: "+5" parses as 5, while "+" alone or "+-5" go
    // unchanged to ParseWholeNumber and fail there.
    const bool plus = text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9';
    const auto number = scanner_api::ParseWholeNumber(plus ? text.substr(1) : text);
    if (!number) return std::nullopt;
    typed = *number;
  } else {
    typed = text;
  }
  // The first definition that holds the value wins, and the typed value itself is returned.
  for (const SettingDefinition& definition : definitions) {
    const auto held = scanner_api::ControlValueFor(definition.control, typed);
    // Allowed as the control writes it: a text never stands for a number, nor a number for a text.
    if (held && held->is_string() == typed.is_string()) return typed;
  }
  return std::nullopt;
}

std::string AllowedText(const ControlDefinition& control, bool withLabel) {
  // A number box is described by its range; a label that is not a string is turned into text by
  // ItemText.
  if (control.kind == ControlKind::NumberBox) {
    std::string text = "a whole number from " + std::to_string(control.min) + " to " + std::to_string(control.max);
    const Json* label = Member(control.definition, "Label");
    if (withLabel && label) {
      const std::string labelText = label->is_string() ? label->get<std::string>() : scanner_api::ItemText(*label);
      text += " (label \"" + TerminalText(labelText) + "\")";
    }
    return text;
  }
  if (control.items.empty()) return "nothing (the scanner lists no values)";
  std::string text;
  for (std::size_t i = 0; i < control.items.size(); ++i) text += (i ? ", " : "") + TerminalText(control.items[i]);
  return text;
}

std::string AllowedText(const std::vector<SettingDefinition>& definitions, bool withLabels) {
  // Groups match on both setting and allowed text, so Fixed and Adaptive both allowing 0 to 100
  // print once as "with BinarizationMode=Fixed or Adaptive: ...". Definitions that always hold
  // share the group with an empty setting and print without a "with" prefix. Groups keep the order
  // in which they first appear.
  if (definitions.empty()) return "nothing (the scanner gives no definition)";
  // Values of one setting that bring the same allowance are told together.
  struct Group {
    std::string setting;  // "" for the definitions that always hold
    std::string allowed;
    std::vector<std::string> values;
  };
  std::vector<Group> groups;
  for (const SettingDefinition& definition : definitions) {
    const std::string setting = definition.with ? definition.with->setting : "";
    const std::string allowed = AllowedText(definition.control, withLabels);
    Group* group = nullptr;
    for (Group& g : groups) {
      if (g.setting == setting && g.allowed == allowed) group = &g;
    }
    if (!group) group = &groups.emplace_back(Group{setting, allowed, {}});
    // Only conditional definitions add a value; an unconditional group keeps an empty list.
    if (definition.with) group->values.push_back(TerminalText(definition.with->value));
  }
  std::string text;
  for (const Group& group : groups) {
    if (!text.empty()) text += "; ";
    if (!group.setting.empty()) {
      text += "with " + TerminalText(group.setting) + "=" + JoinedAlternatives(group.values) + ": ";
    }
    text += group.allowed;
  }
  return text;
}

}  // namespace trevalon_scan
