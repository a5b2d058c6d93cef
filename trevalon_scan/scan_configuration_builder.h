#pragma once
// The scan configuration a job sends, built as Capform's scan tab builds it: one setting per
// derived control, the defaults pass (the scanner's defaults in "Defaults" order, saved values
// where the document still accepts them), then the user's own choices, each checked against
// every list or range the document gives that setting, typed as its control writes it.
#include <string>
#include <vector>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_defaults_pass.h"

namespace trevalon_scan {

using scanner_api::ControlDefinition;
using scanner_api::Json;

class ScanConfigurationBuilder {
 public:
  explicit ScanConfigurationBuilder(Json capabilities);

  const std::vector<ControlDefinition>& Controls() const { return controls_; }
  const ControlDefinition* Find(const std::string& name) const;

  // Capform's defaults pass over `savedConfiguration`; its settings become the configuration.
  // Returns the pass, whose notes say what was not applied.
  scanner_api::DefaultsPassResult ApplyDefaults(const Json& savedConfiguration);

  // A user's value, typed as text. "" when it was set, else why not (naming what is allowed
  // under each definition of the setting).
  std::string Set(const std::string& name, const std::string& valueText);

  // The settings map (the value of "Configuration"), in the order settings were first set.
  const Json& Settings() const { return settings_; }

 private:
  Json capabilities_;
  std::vector<ControlDefinition> controls_;
  Json settings_ = Json::object();
};

}  // namespace trevalon_scan
