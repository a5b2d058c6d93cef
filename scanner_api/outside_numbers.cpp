/*
 * Turns outside JSON numbers and decimal text into int64 values within inclusive caller bounds,
 * and gives none rather than a wrapped or clamped value. All three functions end in Within, and
 * TruncatedNumberIn passes any value that is not a float to WholeNumberIn.
 */
#include "scanner_api/outside_numbers.h"

#include <charconv>
#include <cmath>

namespace scanner_api {
namespace {

std::optional<std::int64_t> Within(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::int64_t> WholeNumberIn(const Json& value, std::int64_t lo, std::int64_t hi) {
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    // An unsigned value above kInt64Max, such as 2^63, is refused before the cast, so it can never
    // wrap to a negative number.
    if (u > static_cast<std::uint64_t>(kInt64Max)) return std::nullopt;
    return Within(static_cast<std::int64_t>(u), lo, hi);
  }
  if (value.is_number_integer()) return Within(value.get<std::int64_t>(), lo, hi);
  return std::nullopt;
}

std::optional<std::int64_t> TruncatedNumberIn(const Json& value, std::int64_t lo, std::int64_t hi) {
  if (!value.is_number_float()) return WholeNumberIn(value, lo, hi);
  // -2.7 becomes -2 and 3.9 becomes 3, while NaN and infinities stay non-finite and are refused on
  // the next line.
  const double d = std::trunc(value.get<double>());
  // 2^63 is exact as a double; every double below it converts without overflow.
  if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
  return Within(static_cast<std::int64_t>(d), lo, hi);
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t lo, std::int64_t hi) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t v = 0;
  // from_chars skips no blanks, so " 5" fails. "12a" stops early and fails the end check, and a
  // value past 64 bits reports an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return Within(v, lo, hi);
}

}  // namespace scanner_api
