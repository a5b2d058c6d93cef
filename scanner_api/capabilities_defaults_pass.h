#pragma once
// Capform's defaults pass: the scanner's defaults, or the saved values the document still
// accepts, as the values the derived controls write, in "Defaults" order. Capform's scan tab
// and trevalon-scan both build their first configuration with it, so the two send the same.
#include <optional>
#include <string>
#include <vector>

#include "scanner_api/capabilities.h"

namespace scanner_api {

struct DefaultsPassResult {
  // The settings map (the value of "Configuration"): one member per applied default.
  Json settings = Json::object();
  // Names whose value (the saved one, then the default) their control cannot hold.
  std::vector<std::string> notApplied;
  // The first name of "Defaults" without a control: the pass ends there, the later
  // defaults are not applied.
  std::optional<std::string> stoppedAt;
};

// `controls` are the document's derived controls (DeriveControls); `savedConfiguration` is the
// saved settings map ("Configuration" of the settings file; anything but an object counts as
// no saved values).
DefaultsPassResult RunDefaultsPass(const Json& capabilities, const std::vector<ControlDefinition>& controls,
                                   const Json& savedConfiguration);

// The value `control` writes when it is given `value`, or none when it cannot hold it.
// A number box takes a whole number (a JSON integer or its decimal text) within its range,
// never one a 64-bit integer cannot hold; a drop-down takes the item whose text is the
// value's text (a number in decimal), and writes that item as an integer or a text.
std::optional<Json> ControlValueFor(const ControlDefinition& control, const Json& value);

// The text a drop-down shows for a value: a text as it is, anything else as JSON (an integer
// of either signedness in decimal, never wrapped). The pass and the windows' drop-downs match
// items by it.
std::string DropDownText(const Json& value);

}  // namespace scanner_api
