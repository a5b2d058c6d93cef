#pragma once
// One table of capabilities documents and saved values for the defaults pass, run through the
// pass itself, Capform's scan tab and trevalon-scan's configuration builder: all three must
// end with the same configuration, numbers at and beyond every integer limit included.
#include <string>
#include <vector>

namespace defaults_pass_table {

struct Case {
  const char* what;
  const char* capabilities;  // JSON text
  const char* saved;         // the saved settings map, JSON text
  const char* settings;      // the configuration the pass yields (its settings map), JSON text
  std::vector<std::string> notApplied;
  const char* stoppedAt;     // "" when the pass went through "Defaults"
};

// Range records at the limits of int, of a 64-bit integer and beyond (reached through the
// no-primary marker, where saved numbers can be accepted); integer lists holding numbers no
// 64-bit integer holds; a text where a number is due and a number where a text is.
inline const char* const kLimitsDocument = R"({
  "Configuration": {
    "Narrow": ["#NoPrimaryControl#"],
    "IntRange": ["#NoPrimaryControl#"],
    "Wide": ["#NoPrimaryControl#"],
    "Unbounded": ["#NoPrimaryControl#"],
    "Texts": ["5", "x"],
    "Big": [18446744073709551615, -1, 2147483648],
    "Minus": [-1, 0]
  },
  "SubControls": {"#NoPrimaryControl#": {
    "Narrow": {"Narrow": {"Label": "Narrow", "Min": -50, "Max": 50}},
    "IntRange": {"IntRange": {"Label": "Int", "Min": -2147483648, "Max": 2147483647}},
    "Wide": {"Wide": {"Label": "Wide", "Min": -9223372036854775808, "Max": 9223372036854775807}},
    "Unbounded": {"Unbounded": {"Label": "Unbounded", "Min": -1e30, "Max": 18446744073709551615}}
  }},
  "Defaults": {
    "Narrow": 18446744073709551615,
    "IntRange": 2147483647,
    "Wide": 2147483648,
    "Unbounded": 9223372036854775807,
    "Texts": 5,
    "Big": 18446744073709551615,
    "Minus": "-1"
  }
})";

inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"defaults at and beyond the integer limits", kLimitsDocument, "{}",
       R"({"IntRange":2147483647,"Wide":2147483648,"Unbounded":9223372036854775807,"Texts":"5","Minus":-1})",
       {"Narrow", "Big"}, ""},
      {"saved values at and beyond the integer limits", kLimitsDocument,
       R"({"Narrow": -50, "IntRange": -2147483649, "Wide": -9223372036854775808,
           "Unbounded": 9223372036854775808, "Big": 2147483648, "Minus": 0, "Texts": "x"})",
       R"({"Narrow":-50,"IntRange":2147483647,"Wide":-9223372036854775808,"Unbounded":9223372036854775807,)"
       R"("Texts":"x","Big":2147483648,"Minus":-1})",
       {}, ""},
      {"a default without a control ends the pass", R"({
         "Configuration": {"DPI": [100, 200], "ColorMode": ["Color", "Gray"], "State": ["Idle"]},
         "Defaults": {"DPI": 200, "State": "Idle", "ColorMode": "Gray"}})",
       R"({"DPI": 100})", R"({"DPI":100})", {}, "State"},
  };
  return cases;
}

}  // namespace defaults_pass_table
