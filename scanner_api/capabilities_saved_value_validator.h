#pragma once
// Capform's check of saved values against a capabilities document, indexed once so that
// checking every setting of a large document stays linear in its size.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scanner_api/json_text.h"

namespace scanner_api {

class SavedValueValidator {
 public:
  // Keeps pointers into `capabilities`, which must outlive the validator and stay unchanged.
  explicit SavedValueValidator(const Json& capabilities);
  explicit SavedValueValidator(Json&&) = delete;  // a temporary would leave the pointers dangling
  // Also indexes the saved settings map (the "Configuration" of the settings file), for
  // InitialValue; it too must outlive the validator.
  SavedValueValidator(const Json& capabilities, const Json& savedConfiguration);
  SavedValueValidator(const Json&, Json&&) = delete;
  SavedValueValidator(Json&&, const Json&) = delete;

  // Accepted when the value is a member of the setting's definition in "Configuration", or
  // stands in a list, or (an integer) within a range record, found under the setting's name
  // anywhere in "SubControls". By value and type.
  bool IsAccepted(const std::string& name, const Json& saved) const;

  // The saved value when it is true-valued, differs from the default and is accepted;
  // the default otherwise.
  Json ChooseInitialValue(const std::string& name, const Json& defaultValue, const Json& saved) const;
  // The same, with the saved value looked up in the saved settings map (missing: none).
  Json InitialValue(const std::string& name, const Json& defaultValue) const;

 private:
  bool IsMemberOfDefinition(const std::string& name, const Json& saved) const;
  bool IsInSubControls(const std::string& name, const Json& saved) const;

  std::unordered_map<std::string_view, const Json*> configuration_;
  // Every value stored under a member of that name anywhere in "SubControls", in document order.
  std::unordered_map<std::string_view, std::vector<const Json*>> subControlValues_;
  std::unordered_map<std::string_view, const Json*> saved_;
};

}  // namespace scanner_api
