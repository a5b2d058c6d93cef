/*
 * Holds the capabilities document and the controls derived from it, and builds the settings map a
 * job sends. ApplyDefaults replaces the map with the defaults pass's settings, then each Set
 * checks one typed value against every definition of that setting and writes it. Set reports a
 * refusal as a message instead of throwing, so the caller can print it.
 */
#include "trevalon_scan/scan_configuration_builder.h"

#include <algorithm>
#include <cctype>

#include "trevalon_scan/setting_definitions.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

namespace {

// Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

ScanConfigurationBuilder::ScanConfigurationBuilder(Json capabilities)
    : capabilities_(std::move(capabilities)), controls_(scanner_api::DeriveControls(capabilities_)) {}

// Linear search with an exact, case-sensitive match; the pointer stays valid while controls_ is
// unchanged.
const ControlDefinition* ScanConfigurationBuilder::Find(const std::string& name) const {
  for (const ControlDefinition& control : controls_) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

scanner_api::DefaultsPassResult ScanConfigurationBuilder::ApplyDefaults(const Json& savedConfiguration) {
  scanner_api::DefaultsPassResult pass = scanner_api::RunDefaultsPass(capabilities_, controls_, savedConfiguration);
  // Replaces rather than merges, so any value Set earlier is lost; the defaults pass must come
  // before the user's choices.
  settings_ = pass.settings;
  return pass;
}

std::string ScanConfigurationBuilder::Set(const std::string& name, const std::string& valueText) {
  const ControlDefinition* control = Find(name);
  if (!control) {
    std::string message = "the scanner has no setting \"" + TerminalText(name) + "\"";
    for (const ControlDefinition& other : controls_) {
      // A name differing only in case ("colormode" for "ColorMode") gets a suggestion instead of
      // the full list.
      if (Lower(other.name) == Lower(name)) return message + "; did you mean \"" + TerminalText(other.name) + "\"?";
    }
    message += "; it offers: ";
    for (std::size_t i = 0; i < controls_.size(); ++i) message += (i ? ", " : "") + TerminalText(controls_[i].name);
    return message;
  }
  const std::vector<SettingDefinition> definitions = DefinitionsOf(capabilities_, name);
  // The value is checked against every definition of the setting, not only the derived control.
  const auto value = AllowedValue(*control, definitions, valueText);
  if (!value) {
    return "the scanner does not offer " + TerminalText(name) + "=" + TerminalText(valueText) +
           "; allowed: " + AllowedText(definitions);
  }
  settings_[name] = *value;  // an existing setting keeps its place
  return "";
}

}  // namespace trevalon_scan
