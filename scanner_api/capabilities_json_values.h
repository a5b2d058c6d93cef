#pragma once
// Value comparisons and copies for documents from the scanner. None of these recurse, so a
// document nested a hundred thousand levels deep cannot overflow the stack.
#include <cstddef>
#include <optional>

#include "json_text.h"

namespace scanner_api {

// A JSON number without a fraction (never a boolean).
bool IsInteger(const Json& value);

// Equal by value and type: a text never equals an integer, a boolean never equals a number,
// an integer never equals a floating-point number. Lists and objects member by member, in order.
bool SameValue(const Json& a, const Json& b);

// A deep copy made without recursion.
Json CopyJson(const Json& value);

// -1, 0 or 1 as integer `value` is below, equal to or above number `bound`; nothing when
// either is not a number of that kind.
std::optional<int> CompareIntegerWithNumber(const Json& value, const Json& bound);

// Whether `value` nests lists or objects deeper than `limit` levels (a scalar has depth 0).
bool NestedDeeperThan(const Json& value, std::size_t limit);

}  // namespace scanner_api
