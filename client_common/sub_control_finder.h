#pragma once
// The sub-controls that a selected mode brings, found by walking the capabilities document:
// "SubControls" -> selected value -> primary setting -> each sub-control's range record.
#include <string>
#include <vector>

#include "client_common/capability_lookups.h"

namespace client_common {

struct FoundSubControl {
  std::string name;   // the sub-control's setting name as the document spells it
  std::string label;  // its "Label", or the caller's text for a missing one
  int min = 0;        // 0 where missing
  int max = 0;
  bool operator==(const FoundSubControl&) const = default;
};

// In document order. A selected value without an entry, or an entry that is not a map of
// sub-controls, yields nothing.
std::vector<FoundSubControl> FindSubControls(const Json& capabilities, const std::string& primary,
                                             const std::string& selected, const std::string& missingLabel);

// The names of every sub-control of `primary`, under any of its values, whose "Label"
// (`missingLabel` when absent) equals `label`; in document order, each name once.
std::vector<std::string> SubControlNamesWithLabel(const Json& capabilities, const std::string& primary,
                                                  const std::string& label, const std::string& missingLabel);

}  // namespace client_common
