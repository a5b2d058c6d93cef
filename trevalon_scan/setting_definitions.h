#pragma once
// Every definition the capabilities document gives a setting, and the value of another
// setting that brings each one ("ColorBrightness" with "ColorAutoBrightnessMode" = "Manual").
// The scanner accepts a value that any of its definitions allows; Capform's window shows only
// the first one it meets, so `options` and `--set` read them all here.
#include <optional>
#include <string>
#include <vector>

#include "scanner_api/capabilities.h"

namespace trevalon_scan {

using scanner_api::ControlDefinition;
using scanner_api::Json;

struct Condition {
  std::string setting;  // the setting whose value brings the definition
  std::string value;
};

struct SettingDefinition {
  std::optional<Condition> with;  // none: the definition holds whatever the other settings are
  ControlDefinition control;      // the definition read as a control (its list or range)
};

// In document order: the setting's own member of "Configuration" (unless it only points to
// its no-primary entry under "SubControls"), then each entry of "SubControls" for it.
std::vector<SettingDefinition> DefinitionsOf(const Json& capabilities, const std::string& name);

// A value typed on the command line, as `control` (the setting's derived control) writes it,
// when one of `definitions` allows it; none otherwise. A number may carry a "+".
std::optional<Json> AllowedValue(const ControlDefinition& control, const std::vector<SettingDefinition>& definitions,
                                 const std::string& text);

// What one definition allows, for messages and listings: "Color, Gray, BW" or
// "a whole number from 0 to 100"; `withLabel` adds a range's label ("Feeder Timeout (s)").
std::string AllowedText(const ControlDefinition& control, bool withLabel = false);

// What all the definitions allow: one definition as AllowedText says it; several as
// "with BinarizationMode=Fixed: a whole number from 0 to 100; with BinarizationMode=Adaptive: ...",
// values of one setting that bring the same allowance joined ("with ColorDropOut=Red, Green or Blue: ...").
std::string AllowedText(const std::vector<SettingDefinition>& definitions, bool withLabels = false);

}  // namespace trevalon_scan
