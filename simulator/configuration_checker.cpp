/*
 * Builds, from a capabilities JSON object, a map from each setting name to all its definitions
 * (value lists or Min/Max ranges) gathered from "Configuration" and from every branch under
 * "SubControls", and keeps the "Defaults" object. Check walks a settings object in order and drops
 * or reports unknown names and empty strings. It accepts a value when any one of the setting's
 * definitions allows it. A rejected value gets a problem line, built by Describe from the same
 * definitions. Allows and Describe both skip the marker string inside lists.
 */
#include "simulator/configuration_checker.h"

#include <cmath>

namespace sim {

namespace {

// The marker that appears inside a list definition in place of a real value; every list walk here
// skips it.
constexpr const char* kNoPrimary = "#NoPrimaryControl#";

// True when an array holds the marker anywhere, even among real values; such a "Configuration"
// entry is not stored as a definition.
bool IsMarkerList(const ConfigurationChecker::Json& d) {
  if (!d.is_array()) return false;
  for (const auto& v : d)
    if (v.is_string() && v.get<std::string>() == kNoPrimary) return true;
  return false;
}

// Both bounds must be present and numeric; an object missing either, or with text bounds, falls
// through to Allows' accept-all case.
bool IsRange(const ConfigurationChecker::Json& d) {
  return d.is_object() && d.contains("Min") && d.contains("Max") && d["Min"].is_number() &&
         d["Max"].is_number();
}

// Strings are quoted so "5" and 5 read differently in messages; other values use their JSON dump,
// e.g. true or 300.
std::string ValueText(const ConfigurationChecker::Json& v) {
  return v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump();
}

}  // namespace

ConfigurationChecker::ConfigurationChecker(const Json& capabilities) {
  // A non-object document leaves the checker empty, so every setting is unknown.
  if (!capabilities.is_object()) return;
  if (capabilities.contains("Configuration") && capabilities["Configuration"].is_object()) {
    for (const auto& [name, definition] : capabilities["Configuration"].items()) {
      // operator[] creates the entry even for a marker list, so the setting is known; with no
      // SubControls record its definition list stays empty.
      auto& defs = definitions_[name];
      // A marker list only says "look under SubControls"; the range found there counts.
      if (!IsMarkerList(definition)) defs.push_back(definition);
    }
  }
  if (capabilities.contains("SubControls") && capabilities["SubControls"].is_object()) {
    // The two outer keys (value, then primary) are not used: one setting's records from every
    // branch are pooled, so a value allowed by any branch passes.
    for (const auto& [value, byPrimary] : capabilities["SubControls"].items()) {
      if (!byPrimary.is_object()) continue;
      for (const auto& [primary, subControls] : byPrimary.items()) {
        if (!subControls.is_object()) continue;
        for (const auto& [name, definition] : subControls.items()) definitions_[name].push_back(definition);
      }
    }
  }
  // Defaults are only handed out through Defaults(); Check does not consult them.
  if (capabilities.contains("Defaults") && capabilities["Defaults"].is_object())
    defaults_ = capabilities["Defaults"];
}

bool ConfigurationChecker::Allows(const Json& definition, const Json& value) const {
  if (definition.is_array()) {
    for (const auto& allowed : definition) {
      if (allowed.is_string() && allowed.get<std::string>() == kNoPrimary) continue;
      // Equality is tried only between same-typed values or two numbers, so "300" never matches
      // 300 while 300 matches 300.0.
      if (allowed.type() == value.type() || (allowed.is_number() && value.is_number())) {
        if (allowed == value) return true;
      }
    }
    return false;
  }
  if (IsRange(definition)) {
    if (!value.is_number() || value.is_boolean()) return false;
    const double v = value.get<double>();
    // A fraction such as 2.5 fails here, while 3.0 counts as whole.
    if (std::floor(v) != v) return false;
    // Bounds are inclusive: with Min 75 and Max 600, 75 and 600 pass and 601 fails.
    return v >= definition["Min"].get<double>() && v <= definition["Max"].get<double>();
  }
  return true;  // a definition the device cannot read limits nothing
}

// Joins each readable definition's text with " or ", skipping text already present in the output,
// so a range repeated across branches appears once; a list ["A","B"] plus a range 1..10 give: one
// of "A", "B" or a whole number from 1 to 10.
std::string ConfigurationChecker::Describe(const std::vector<Json>& definitions) const {
  std::string out;
  for (const auto& d : definitions) {
    std::string one;
    if (d.is_array()) {
      for (const auto& v : d) {
        if (v.is_string() && v.get<std::string>() == kNoPrimary) continue;
        one += (one.empty() ? "" : ", ") + ValueText(v);
      }
      one = "one of " + one;
    } else if (IsRange(d)) {
      one = "a whole number from " + d["Min"].dump() + " to " + d["Max"].dump();
    } else {
      continue;
    }
    if (out.find(one) != std::string::npos) continue;
    out += (out.empty() ? "" : " or ") + one;
  }
  return out;
}

ConfigurationChecker::Verdict ConfigurationChecker::Check(const Json& settings, bool strict) const {
  Verdict verdict;
  for (const auto& [name, value] : settings.items()) {
    auto it = definitions_.find(name);
    if (it == definitions_.end()) {
      if (strict) verdict.problems.push_back("Unknown setting " + name);
      continue;
    }
    // Empty text is handled before any definition is consulted, so "" is never matched against a
    // list even if the list holds it.
    if (value.is_string() && value.get<std::string>().empty()) {
      if (strict) verdict.problems.push_back("Empty value for setting " + name);
      continue;
    }
    // A setting with no stored definitions accepts every value; otherwise any one definition
    // allowing the value is enough.
    bool allowed = it->second.empty();
    for (const auto& d : it->second) allowed = allowed || Allows(d, value);
    if (!allowed) {
      verdict.problems.push_back("Invalid value " + ValueText(value) + " for setting " + name +
                                 " (allowed: " + Describe(it->second) + ")");
      continue;
    }
    verdict.accepted[name] = value;
  }
  return verdict;
}

}  // namespace sim
