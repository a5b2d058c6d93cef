#pragma once
// Stands in for the configuration tab until it is built: the right label, no controls.
#include <wx/panel.h>

#include "probex/config_tab.h"

namespace probex {

class ConfigPlaceholder : public wxPanel, public ConfigTab {
 public:
  explicit ConfigPlaceholder(wxWindow* parent);

  wxWindow* Window() override { return this; }
  bool UpdateConfigPanel(const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::optional<scanner_api::Json>&) override {
    return true;
  }
  void EndSession() override {}
  void DisableEverything() override {}
  void EnableEverything() override {}
  void MarkListsOutOfDate() override {}
};

}  // namespace probex
