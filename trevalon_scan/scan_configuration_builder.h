#pragma once
// The scan configuration a job sends, built as Capform's scan tab builds it: one setting per
// derived control, the scanner's defaults applied in "Defaults" order (saved values where the
// document still accepts them), then the user's own choices, each checked against the
// control's list or range.
#include <string>
#include <vector>

#include "scanner_api/capabilities.h"

namespace trevalon_scan {

using scanner_api::ControlDefinition;
using scanner_api::Json;

class ScanConfigurationBuilder {
 public:
  explicit ScanConfigurationBuilder(Json capabilities);

  const std::vector<ControlDefinition>& Controls() const { return controls_; }
  const ControlDefinition* Find(const std::string& name) const;

  // Capform's defaults pass: for each member of "Defaults" in order, the saved value from
  // `savedConfiguration` when the document accepts it, else the default; a value the control
  // cannot show is not applied; the pass stops at the first name without a control.
  // Returns the names it could not apply (the stop included), for a diagnostic.
  std::vector<std::string> ApplyDefaults(const Json& savedConfiguration);

  // A user's value, typed as text. "" when it was set, else why not (naming what is allowed).
  std::string Set(const std::string& name, const std::string& valueText);

  // The settings map (the value of "Configuration"), in the order settings were first set.
  const Json& Settings() const { return settings_; }

  // What a control allows, for messages and listings: "Color, Gray, BW" or "0 to 100".
  static std::string AllowedText(const ControlDefinition& control);

 private:
  // The value as the control would write it, or null when the control cannot show it.
  Json AsControlValue(const ControlDefinition& control, const Json& value) const;

  Json capabilities_;
  std::vector<ControlDefinition> controls_;
  Json settings_ = Json::object();
};

}  // namespace trevalon_scan
