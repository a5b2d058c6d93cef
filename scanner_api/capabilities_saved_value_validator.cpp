/*
 * Builds name-keyed indexes over a capabilities document, and optionally over a saved settings
 * map, so that each lookup touches only the values stored under one name. The first constructor
 * maps each "Configuration" member to its definition. It then walks everything under "SubControls"
 * and collects, for each member name at any depth, every value stored under it. IsAccepted checks
 * the definition first and then those collected values. ChooseInitialValue combines IsTrueValued,
 * SameValue and IsAccepted and returns a copy. The indexes hold string_view keys and pointers into
 * the given documents, so those documents must not change while the validator is in use.
 */
#include "scanner_api/capabilities_saved_value_validator.h"

#include <algorithm>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"

namespace scanner_api {

SavedValueValidator::SavedValueValidator(const Json& capabilities) {
  if (!capabilities.is_object()) return;
  if (auto c = capabilities.find("Configuration"); c != capabilities.end() && c->is_object()) {
    // The key views point at the document's own key strings, which is one reason the document must
    // stay unchanged.
    for (auto it = c->begin(); it != c->end(); ++it) configuration_.try_emplace(it.key(), &it.value());
  }
  auto s = capabilities.find("SubControls");
  if (s == capabilities.end()) return;
  // One walk over every object and list, however deep; an explicit stack keeps deep documents
  // off the call stack. Values under a name nested inside other values of that name are met too.
  std::vector<const Json*> pending{&*s};
  while (!pending.empty()) {
    const Json* node = pending.back();
    pending.pop_back();
    if (node->is_object()) {
      for (auto it = node->begin(); it != node->end(); ++it) {
        // Each member is recorded before its value is queued, so a name that appears at several
        // depths collects every one of its values; operator[] creates the list the first time a
        // name is seen.
        subControlValues_[it.key()].push_back(&it.value());
        if (it->is_structured()) pending.push_back(&it.value());
      }
    } else if (node->is_array()) {
      for (const auto& item : *node) {
        if (item.is_structured()) pending.push_back(&item);
      }
    }
  }
}

SavedValueValidator::SavedValueValidator(const Json& capabilities, const Json& savedConfiguration)
    : SavedValueValidator(capabilities) {
  if (!savedConfiguration.is_object()) return;
  for (auto it = savedConfiguration.begin(); it != savedConfiguration.end(); ++it)
    saved_.try_emplace(it.key(), &it.value());
}

bool SavedValueValidator::IsMemberOfDefinition(const std::string& name, const Json& saved) const {
  auto it = configuration_.find(name);
  if (it == configuration_.end()) return false;  // a missing definition is an empty list
  const Json& definition = *it->second;
  if (definition.is_array()) {
    // Matching is by value and type: with a definition of [1, "1"], a saved integer 1 matches the
    // first entry and never the text "1".
    return std::any_of(definition.begin(), definition.end(), [&](const Json& v) { return SameValue(v, saved); });
  }
  // A record's member names are texts, so a number never passes here.
  if (definition.is_object()) return saved.is_string() && definition.contains(saved.get_ref<const std::string&>());
  return false;  // a bare value has no members
}

bool SavedValueValidator::IsInSubControls(const std::string& name, const Json& saved) const {
  auto it = subControlValues_.find(name);
  if (it == subControlValues_.end()) return false;
  for (const Json* value : it->second) {
    if (value->is_array()) {
      if (std::any_of(value->begin(), value->end(), [&](const Json& v) { return SameValue(v, saved); })) return true;
    } else if (IsInteger(saved) && ContainsMinMaxLabel(*value)) {
      const auto aboveMin = CompareIntegerWithNumber(saved, (*value)["Min"]);
      const auto belowMax = CompareIntegerWithNumber(saved, (*value)["Max"]);
      if (aboveMin && belowMax && *aboveMin >= 0 && *belowMax <= 0) return true;
    }
  }
  return false;
}

bool SavedValueValidator::IsAccepted(const std::string& name, const Json& saved) const {
  return IsMemberOfDefinition(name, saved) || IsInSubControls(name, saved);
}

Json SavedValueValidator::ChooseInitialValue(const std::string& name, const Json& defaultValue,
                                             const Json& saved) const {
  // The cheap checks run before the index lookups. A saved 0, "" or empty list falls back to the
  // default, as does a saved value equal to the default.
  if (IsTrueValued(saved) && !SameValue(saved, defaultValue) && IsAccepted(name, saved)) return CopyJson(saved);
  return CopyJson(defaultValue);
}

Json SavedValueValidator::InitialValue(const std::string& name, const Json& defaultValue) const {
  auto it = saved_.find(name);
  // A name missing from the saved map becomes a null Json, which IsTrueValued rejects, so the
  // default is returned.
  return ChooseInitialValue(name, defaultValue, it == saved_.end() ? Json() : *it->second);
}

}  // namespace scanner_api
