#pragma once
// Numbers from outside (a reply, a capabilities document, a settings file) as the whole
// numbers the programs' controls and counters hold. A number the target type cannot hold
// comes back as none, never wrapped, clamped or cast out of range: the caller treats it as
// a value the scanner does not offer.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "scanner_api/json_text.h"

namespace scanner_api {

inline constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// A JSON integer (either signedness) within [lo, hi]; none for anything else, fractions included.
std::optional<std::int64_t> WholeNumberIn(const Json& value, std::int64_t lo = kInt64Min,
                                          std::int64_t hi = kInt64Max);

// Any JSON number with its fraction cut off, when the result lies within [lo, hi]; none
// for anything else.
std::optional<std::int64_t> TruncatedNumberIn(const Json& value, std::int64_t lo = kInt64Min,
                                              std::int64_t hi = kInt64Max);

// A whole decimal text (an optional "-", then digits, nothing else) within [lo, hi].
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t lo = kInt64Min,
                                             std::int64_t hi = kInt64Max);

}  // namespace scanner_api
