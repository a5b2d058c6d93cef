#pragma once
// Checks a scan configuration against the capabilities document the way the device
// does: a listed setting must take one of its allowed values or stay in its range.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

class ConfigurationChecker {
 public:
  using Json = nlohmann::ordered_json;

  explicit ConfigurationChecker(const Json& capabilities);

  struct Verdict {
    Json accepted = Json::object();     // the settings to apply, in the order received
    std::vector<std::string> problems;  // one line per rejected setting; empty: accepted
  };

  // Unknown settings and empty texts are dropped quietly, or rejected when `strict`.
  Verdict Check(const Json& settings, bool strict) const;

  bool Knows(const std::string& name) const { return definitions_.count(name) > 0; }
  const Json& Defaults() const { return defaults_; }

 private:
  bool Allows(const Json& definition, const Json& value) const;
  std::string Describe(const std::vector<Json>& definitions) const;

  // Every definition of each setting: its list or range in "Configuration", and every
  // list or range record it has under "SubControls".
  std::map<std::string, std::vector<Json>> definitions_;
  Json defaults_ = Json::object();
};

}  // namespace sim
