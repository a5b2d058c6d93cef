#pragma once
// What the bench and the notebook use of the configuration tab.
#include <optional>
#include <string>

#include "scanner_api/json_text.h"

class wxWindow;

namespace probex {

class ConfigTab {
 public:
  virtual ~ConfigTab() = default;
  virtual wxWindow* Window() = 0;
  // After a session opened (no response) or after Get Config (the parsed reply).
  // False when the capabilities document could not be loaded; the caller reports it.
  virtual bool UpdateConfigPanel(const std::string& scannerName, const std::string& dot, const std::string& domain,
                                 const std::string& sessionId, const std::optional<scanner_api::Json>& jsonRsp) = 0;
  virtual void EndSession() = 0;
  virtual void DisableEverything() = 0;
  virtual void EnableEverything() = 0;
  // The scanner name changed: the next session start loads the document again (cbListsUpdated = false).
  virtual void MarkListsOutOfDate() = 0;
};

}  // namespace probex
