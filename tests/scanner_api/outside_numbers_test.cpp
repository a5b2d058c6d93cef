/*
 * Checks reading integers from outside input. WholeNumberIn accepts only JSON numbers held as
 * integers within the int64 range, or within given bounds. TruncatedNumberIn also accepts doubles
 * that fit once cut toward zero. Both reject strings, booleans and null. ParseWholeNumber accepts
 * only an optional minus and decimal digits that fit the range.
 */
#include "scanner_api/outside_numbers.h"

#include <gtest/gtest.h>

namespace scanner_api {
namespace {

// Numbers at and beyond every limit, as a document carries them.
TEST(OutsideNumbers, JsonNumbersAtAndBeyondTheLimits) {
  using O = std::optional<std::int64_t>;
  // "whole" is the expected result of WholeNumberIn and "truncated" that of TruncatedNumberIn, for
  // the same parsed document.
  const struct {
    const char* json;
    O whole;
    O truncated;
  } cases[] = {
      {"0", 0, 0},
      {"300", 300, 300},
      {"-5", -5, -5},
      {"9223372036854775807", kInt64Max, kInt64Max},
      {"-9223372036854775808", kInt64Min, kInt64Min},
      {"9223372036854775808", std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},  // read as a double
      {"-9223372036854775809", std::nullopt, kInt64Min},  // read as a double: -2^63 exactly
      {"2.9", std::nullopt, 2},
      {"-2.9", std::nullopt, -2},
      {"1e300", std::nullopt, std::nullopt},
      {"-1e300", std::nullopt, std::nullopt},
      {"9.2233720368547758e18", std::nullopt, std::nullopt},  // 2^63 exactly
      {"9.2233720368547748e18", std::nullopt, 9223372036854774784},
      {"\"300\"", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
  };
  // Every value parsed as a double gives nullopt from WholeNumberIn, even when it is integral, as
  // with -2^63.
  for (const auto& c : cases) {
    const Json value = Json::parse(c.json);
    EXPECT_EQ(WholeNumberIn(value), c.whole) << c.json;
    EXPECT_EQ(TruncatedNumberIn(value), c.truncated) << c.json;
  }
  // The optional bounds are inclusive: 2^31 is refused and 2^31-1 accepted.
  EXPECT_EQ(WholeNumberIn(Json(2147483648LL), -2147483648LL, 2147483647), std::nullopt);
  EXPECT_EQ(WholeNumberIn(Json(2147483647), -2147483648LL, 2147483647), 2147483647);
}

// Signs other than a leading minus, blanks, decimal points, exponents and digit-less text are all
// refused, as are values past int64.
TEST(OutsideNumbers, DecimalTextsWholeAndInRangeOnly) {
  using O = std::optional<std::int64_t>;
  const struct {
    const char* text;
    O number;
  } cases[] = {
      {"300", 300},
      {"-1", -1},
      {"9223372036854775807", kInt64Max},
      {"-9223372036854775808", kInt64Min},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+3", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"3.0", std::nullopt},
      {"1e3", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.number) << c.text;
  // 100 lies outside the inclusive range 0 to 99, so it gives nullopt.
  EXPECT_EQ(ParseWholeNumber("100", 0, 99), std::nullopt);
}

}  // namespace
}  // namespace scanner_api
