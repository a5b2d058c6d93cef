/*
 * Covers two stages. PrintableForm writes a Json value or HTTP headers as one line with
 * single-quoted text and True, False and None. LayOutPrintable re-indents such text by scanning
 * its braces, brackets, commas and quotes. PrettyPrintDict runs both in turn.
 */
#include <gtest/gtest.h>

#include "client_common/pretty_print.h"

namespace {

using client_common::Json;
using client_common::LayOutPrintable;
using client_common::PrettyPrintDict;
using client_common::PrintableForm;

// name becomes the test-name suffix via the lambda at the end of the instantiation. printable is
// the one-line input handed to LayOutPrintable.
struct LayoutCase {
  const char* name;
  std::string printable;
  std::string expected;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, LaysOutPrintableText) { EXPECT_EQ(LayOutPrintable(GetParam().printable), GetParam().expected); }

// Each expected string is compared byte for byte. Spacing, the indent of entries after the first,
// and quotes, colons and braces inside text values are all fixed exactly as shown.
INSTANTIATE_TEST_SUITE_P(
    Examples, LayoutTest,
    ::testing::Values(
        LayoutCase{"NestedMapAndList",
                   "{'Status': {'State': 'Idle', 'ErrorNum': 0}, 'DPI': [200, 300], 'Ok': True}",
                   "{\n"
                   "    'Status': {\n"
                   "        'State': 'Idle',\n"
                   "         'ErrorNum': 0\n"
                   "    },\n"
                   "    'DPI': [200, 300],\n"
                   "    'Ok': True\n"
                   "}"},
        LayoutCase{"EmptyMap", "{}", "{\n    \n}"},
        LayoutCase{"PlainEntriesDriftOneColumn", "{'a': 1, 'b': 2}", "{\n    'a': 1,\n     'b': 2\n}"},
        LayoutCase{"ListOfMaps", "[{'a': 1}, {'b': 2}]", "[{\n    'a': 1\n},\n{\n    'b': 2\n}]"},
        LayoutCase{"PlainText", "No JSON Data Available", "No JSON Data Available"},
        LayoutCase{"QuotedTextEndingInSmallU", "{'Name': 'Menu'}", "{\n    'Name': 'Men'\n}"},
        LayoutCase{"ColonInsideQuoteBreaksList", "['10:00', 'x']", "['10:00',\n 'x']"},
        LayoutCase{"DepthBelowZeroHasNoIndent", "{'k': \"x'y'}}\"}", "{\n    'k': \"x'y'\n}\n}\"\n}"},
        LayoutCase{"ListAfterListCommaBreaks", "{'a': [1, 2], 'b': [3]}", "{\n    'a': [1, 2],\n    'b': [3]\n}"},
        LayoutCase{"BracesInsideQuotesAreCopied", "{'t': '{x}, [y]'}", "{\n    't': '{x},[y]'\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrintableCase {
  const char* name;
  Json value;
  std::string expected;
};

class PrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, WritesOneLine) { EXPECT_EQ(PrintableForm(GetParam().value), GetParam().expected); }

// Text takes single quotes unless it holds a single quote and no double quote, in which case it
// takes double quotes. Text holding both keeps single quotes and escapes the single quote. Control
// characters, including 0x7f and U+0085, become \xNN; other non-ASCII text stays as UTF-8.
// Fractions keep a trailing .0 and switch to exponent form, as in 1e-05 and 1e+16.
INSTANTIATE_TEST_SUITE_P(
    Values, PrintableTest,
    ::testing::Values(
        PrintableCase{"TopLevelText", Json("it's plain"), "it's plain"},
        PrintableCase{"TopLevelInteger", Json(42), "42"},
        PrintableCase{"TopLevelFraction", Json(2.5), "2.5"},
        PrintableCase{"Flags", Json::parse(R"({"t": true, "f": false, "n": null})"),
                      "{'t': True, 'f': False, 'n': None}"},
        PrintableCase{"SingleQuoteUsesDoubleQuotes", Json::parse(R"({"s": "it's"})"), "{'s': \"it's\"}"},
        PrintableCase{"DoubleQuoteStaysInSingle", Json::parse(R"({"s": "say \"hi\""})"), "{'s': 'say \"hi\"'}"},
        PrintableCase{"BothQuotesEscapeTheSingle", Json::parse(R"({"s": "it's \"x\""})"), "{'s': 'it\\'s \"x\"'}"},
        PrintableCase{"BackslashDoubled", Json::parse(R"(["a\\b"])"), "['a\\\\b']"},
        PrintableCase{"LineEndsAndTabs", Json::parse(R"(["a\nb\tc\rd"])"), "['a\\nb\\tc\\rd']"},
        PrintableCase{"OtherControlsAsHex", Json::parse(R"(["\u0001\u001f\u007f\u0085"])"), "['\\x01\\x1f\\x7f\\x85']"},
        PrintableCase{"NonAsciiKept", Json::parse(R"(["caf\u00e9"])"), "['caf\xc3\xa9']"},
        PrintableCase{"Fractions", Json::parse(R"([100.0, 0.5, 0.00001, 1e16, 0.1, -2.25])"),
                      "[100.0, 0.5, 1e-05, 1e+16, 0.1, -2.25]"},
        PrintableCase{"WholeNumbers", Json::parse(R"([0, -3, 18446744073709551615])"), "[0, -3, 18446744073709551615]"},
        PrintableCase{"EmptyContainers", Json::parse(R"({"l": [], "m": {}})"), "{'l': [], 'm': {}}"},
        PrintableCase{"MembersInReceivedOrder", Json::parse(R"({"z": 1, "a": 2})"), "{'z': 1, 'a': 2}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayOutPrintable, IndentStopsGrowingPastThirtyTwoLevels) {
  // A text value holding a quote and 20,000 braces: without a limit this lays out to
  // some 800 MB of blanks.
  const std::string hostile = "x'y'" + std::string(20000, '{');
  const std::string out = LayOutPrintable(hostile);
  // Worked size: 4 characters for x'y', plus 2 per brace for the brace and its line break. Blanks
  // come at 4 per level: levels 1 to 32 add 4*(32*33/2) = 2112, and each of the other 19968 braces
  // stays at 32 levels, or 128 blanks.
  EXPECT_EQ(out.size(), 4 + 20000 * 2 + 4 * (32 * 33 / 2 + (20000 - 32) * 32));
  EXPECT_TRUE(out.ends_with("{\n" + std::string(32 * 4, ' ')));

  // With 40 nested braces, the indent reaches 32 levels (128 blanks) after the 32nd brace, and no
  // run of blanks ever exceeds 128.
  std::string deep = std::string(40, '{') + std::string(40, '}');
  const std::string laidOut = LayOutPrintable(deep);
  EXPECT_NE(laidOut.find("\n" + std::string(31 * 4, ' ') + "{\n" + std::string(32 * 4, ' ') + "{"), std::string::npos);
  EXPECT_EQ(laidOut.find(std::string(32 * 4 + 1, ' ')), std::string::npos);
}

// The parsed status lays out exactly like the NestedMapAndList printable text. A top-level text
// value comes back unquoted and unchanged.
TEST(PrettyPrintDict, ParsedJsonGoesThroughBothStages) {
  const Json status = Json::parse(R"({"Status": {"State": "Idle", "ErrorNum": 0}, "DPI": [200, 300], "Ok": true})");
  EXPECT_EQ(PrettyPrintDict(status),
            "{\n    'Status': {\n        'State': 'Idle',\n         'ErrorNum': 0\n    },\n"
            "    'DPI': [200, 300],\n    'Ok': True\n}");
  EXPECT_EQ(PrettyPrintDict(Json("No JSON Data Available")), "No JSON Data Available");
}

// Headers keep first-insertion order. A repeat matched without regard to case, such as set-cookie,
// is joined to the first entry's value with ", " under the first spelling. No headers at all lay
// out like an empty map.
TEST(PrettyPrintDict, HeadersKeepTheirOrderAndJoinRepeats) {
  scanner_api::HttpHeaders headers;
  headers.Add("Content-Type", "application/json; charset=utf-8");
  headers.Add("Set-Cookie", "a=1");
  headers.Add("Content-Length", "17");
  headers.Add("set-cookie", "b=2");
  EXPECT_EQ(PrintableForm(headers),
            "{'Content-Type': 'application/json; charset=utf-8', 'Set-Cookie': 'a=1, b=2', 'Content-Length': '17'}");
  EXPECT_EQ(PrettyPrintDict(headers),
            "{\n    'Content-Type': 'application/json; charset=utf-8',\n     'Set-Cookie': 'a=1, b=2',\n"
            "     'Content-Length': '17'\n}");
  EXPECT_EQ(PrettyPrintDict(scanner_api::HttpHeaders{}), "{\n    \n}");
}

}  // namespace
