#pragma once
// One line per derived control, so a whole derivation compares as a list of texts.
#include <string>
#include <vector>

#include "scanner_api/capabilities.h"

namespace caps_test {

inline std::string Describe(const scanner_api::ControlDefinition& c) {
  using scanner_api::ControlKind;
  if (c.kind == ControlKind::NumberBox) return c.name + " box " + std::to_string(c.min) + ".." + std::to_string(c.max);
  std::string text = c.name + (c.kind == ControlKind::IntegerDropDown ? " int [" : " text [");
  for (size_t i = 0; i < c.items.size(); ++i) text += (i ? "," : "") + c.items[i];
  return text + "]";
}

inline std::vector<std::string> DescribeAll(const std::vector<scanner_api::ControlDefinition>& controls) {
  std::vector<std::string> lines;
  for (const auto& c : controls) lines.push_back(Describe(c));
  return lines;
}

}  // namespace caps_test
