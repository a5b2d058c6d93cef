#include "scanner_api/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace scanner_api {
namespace {

// The cases pin where the notation switches. 1e15 is still written in full with a ".0", while 1e16
// becomes "1e+16". 0.0001 stays fixed, but 1e-05 switches to an exponent with at least two digits.
// Each finite value must also read back exactly.
TEST(FormatShortestDouble, LaysOutShortestRoundTripDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {100.0, "100.0"},
      {0.5, "0.5"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {1.5e-07, "1.5e-07"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.2345678901234568e+17, "1.2345678901234568e+17"},
      {14152.09357, "14152.09357"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {123.456, "123.456"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatShortestDouble(c.value), c.text) << c.text;
    // Only finite values are read back, because "nan" could never compare equal to itself and the
    // infinities are not the point of the round trip.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(FormatShortestDouble(c.value).c_str(), nullptr), c.value) << c.text;
    }
  }
}

// "zeta" is written before "alpha", so members keep insertion order rather than sorted order.
// Integers, doubles, booleans and null each keep their own form.
TEST(WriteJson, OneLineWithBlanksAfterSeparatorsInInsertionOrder) {
  Json doc = Json::object();
  doc["Configuration"] = Json::object();
  doc["Configuration"]["zeta"] = "Color";
  doc["Configuration"]["alpha"] = 300;
  doc["list"] = Json::array({1, -2, 2.5, true, nullptr, "x"});
  doc["empty"] = Json::object();
  doc["none"] = Json::array();
  // 2^64-1 must come out with all its digits, which a detour through double would lose.
  doc["big"] = 18446744073709551615ull;
  EXPECT_EQ(WriteJson(doc),
            "{\"Configuration\": {\"zeta\": \"Color\", \"alpha\": 300}, \"list\": [1, -2, 2.5, true, null, \"x\"], "
            "\"empty\": {}, \"none\": [], \"big\": 18446744073709551615}");
}

TEST(WriteJson, EscapesEveryNonAsciiCharacter) {
  const struct {
    std::string text;
    const char* written;
  } cases[] = {
      {"caf\xc3\xa9", R"("caf\u00e9")"},
      {"\xe2\x82\xac", R"("\u20ac")"},
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
      {"quote\" back\\ tab\t nl\n", R"("quote\" back\\ tab\t nl\n")"},
      {std::string("ctl\x01", 4), R"("ctl\u0001")"},
      {"bad\xff", R"("bad\ufffd")"},
      {"del\x7f", R"("del\u007f")"},
      {"overlong\xc0\x80", R"("overlong\ufffd\ufffd")"},
      {"surrogate\xed\xa0\x80", R"("surrogate\ufffd\ufffd\ufffd")"},
      {"cut\xe2\x82", R"("cut\ufffd\ufffd")"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteJson(Json(c.text)), c.written) << c.written;
  // Object keys go through the same escaping as string values.
  Json keyed = Json::object();
  keyed["\xc3\xa9t\xc3\xa9"] = 1.0;
  EXPECT_EQ(WriteJson(keyed), R"({"\u00e9t\u00e9": 1.0})");
}

// For valid UTF-8, the output must equal the Json type's own dump with ASCII escaping switched on,
// so both writers agree on control characters, DEL and the solidus.
TEST(WriteJson, ValidTextIsQuotedAsTheParserLibraryQuotesIt) {
  const std::string texts[] = {"", "plain", "\xc3\xa9\xc3\xa0\xe2\x82\xac", "\xf0\x9f\x98\x80 and \xf4\x8f\xbf\xbf",
                               std::string("\x00\x01\x1f\x7f", 4), "\b\f\n\r\t\"\\/", "\xef\xbf\xbd\xe0\xa0\x80"};
  for (const auto& text : texts) EXPECT_EQ(WriteJson(Json(text)), Json(text).dump(-1, ' ', true)) << text;
}

// JSON has no infinity, so a non-finite number is written as null rather than as invalid text.
TEST(WriteJson, NonFiniteNumbersBecomeNull) {
  EXPECT_EQ(WriteJson(Json::array({std::numeric_limits<double>::infinity()})), "[null]");
}

// Empty containers stay on one line as "{}" and "[]". The closing bracket returns to the parent's
// indentation.
TEST(WriteJsonIndented, FourBlanksPerLevelAndLineEndAfterCommas) {
  Json doc = Json::object();
  doc["a"] = 1;
  doc["b"] = Json::array({1, Json::object({{"c", "d"}}), Json::array()});
  doc["e"] = Json::object();
  EXPECT_EQ(WriteJsonIndented(doc),
            "{\n"
            "    \"a\": 1,\n"
            "    \"b\": [\n"
            "        1,\n"
            "        {\n"
            "            \"c\": \"d\"\n"
            "        },\n"
            "        []\n"
            "    ],\n"
            "    \"e\": {}\n"
            "}");
  // The second argument replaces the default width of four blanks.
  EXPECT_EQ(WriteJsonIndented(Json::object({{"k", 0.5}}), 2), "{\n  \"k\": 0.5\n}");
  // A bare scalar gets no line breaks but is still escaped.
  EXPECT_EQ(WriteJsonIndented(Json("\xc3\xa9")), R"("\u00e9")");
}

// Each bad input must leave the earlier value [42] in place. The bad inputs are empty text, plain
// words, an unclosed object and image-like bytes.
TEST(TryParseJson, KeepsMemberOrderAndLeavesOutputAloneOnFailure) {
  Json out = Json::array({42});
  for (const char* bad : {"", "not json", "{\"a\": 1", "\xff\xd8\xff\xe0"}) {
    EXPECT_FALSE(TryParseJson(bad, out)) << bad;
    EXPECT_EQ(out, Json::array({42}));
  }
  // Parsing must keep "z" before "a" and "y" before "b", so that writing the result back gives the
  // same text.
  ASSERT_TRUE(TryParseJson(R"({"z": 1, "a": {"y": 2, "b": 3}})", out));
  EXPECT_EQ(WriteJson(out), R"({"z": 1, "a": {"y": 2, "b": 3}})");
  // The decimal must survive parsing and writing unchanged, which the shortest-digit formatting
  // makes possible.
  ASSERT_TRUE(TryParseJson("14152.09357", out));
  EXPECT_EQ(WriteJson(out), "14152.09357");
}

// A reply nested far deeper than any scanner document is refused instead of crashing the
// reader; brackets inside texts do not count.
TEST(TryParseJson, RefusesHostileNestingButNotBracketsInTexts) {
  // 100000 nested arrays inside an object must be refused.
  const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"b\": 1}";
  Json out;
  EXPECT_FALSE(TryParseJson(deep, out));

  // 200 levels is well within the accepted depth.
  const std::string nested = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(TryParseJson(nested, out));

  const std::string bracketsInText = "{\"t\": \"" + std::string(5000, '[') + "\\\"{\"}";
  ASSERT_TRUE(TryParseJson(bracketsInText, out));
  // 5000 brackets plus the unescaped quote and the brace give 5002 characters.
  EXPECT_EQ(out["t"].get<std::string>().size(), 5002u);
}

}  // namespace
}  // namespace scanner_api
