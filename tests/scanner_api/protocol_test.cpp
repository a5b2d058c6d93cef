/*
 * Checks the small protocol helpers that turn scanner replies into results. They cover scanner
 * error numbers as text, the two success rules for HTTP statuses, file extensions and text-or-JSON
 * detection from Content-Type, and the status text taken from reply headers or body. Three small
 * formatting helpers are checked as well.
 */
#include "scanner_api/protocol.h"

#include <gtest/gtest.h>

namespace scanner_api {
namespace {

// Numbers 0 through 15 come from the table. Anything else, whether 16, negative or beyond 32 bits,
// gives "Unknown error" followed by the number.
TEST(ScannerErrorText, TableTextOrUnknownWithTheNumber) {
  const struct {
    long long number;
    const char* text;
  } cases[] = {
      {0, "Success"},          {3, "Paper jam"},          {7, "Cover Open"},
      {15, "ECDO Custom Not Single"}, {16, "Unknown error 16"}, {-1, "Unknown error -1"},
      {1000000000000LL, "Unknown error 1000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScannerErrorText(c.number), c.text) << c.number;
}

// The capform rule accepts 200 through 299, while the exact rule accepts 200 alone, so 204 and 299
// split the two.
TEST(SuccessRules, CapformTakesAny2xxTheOthersOnly200) {
  const struct {
    long status;
    bool capform;
    bool exact;
  } cases[] = {{0, false, false},   {199, false, false}, {200, true, true},  {204, true, false},
               {299, true, false},  {300, false, false}, {404, false, false}, {500, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsCapformSuccess(c.status), c.capform) << c.status;
    EXPECT_EQ(IsExactSuccess(c.status), c.exact) << c.status;
  }
}

// Matching ignores case and any parameters after ";". Every other type, an empty one or a missing
// one gives "tif".
TEST(ImageExtensionFromContentType, JpegPdfOrTiff) {
  const struct {
    std::optional<std::string> contentType;
    const char* extension;
  } cases[] = {
      {"image/jpeg", "jpg"},       {"IMAGE/JPEG", "jpg"},  {"image/jpeg; charset=binary", "jpg"},
      {"application/pdf", "pdf"},  {"Application/PDF", "pdf"}, {"image/tiff", "tif"},
      {"image/png", "tif"},        {"", "tif"},            {std::nullopt, "tif"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageExtensionFromContentType(c.contentType), c.extension);
}

// A leading blank is tolerated and a "+JSON" suffix counts in any case. "image/text" shows that a
// text word under the image type does not.
TEST(DeclaresTextOrJson, TextAndJsonTypesButNotImagesOrNoType) {
  const struct {
    std::optional<std::string> contentType;
    bool textOrJson;
  } cases[] = {
      {"text/html", true},          {"Text/HTML; charset=utf-8", true}, {" text/plain", true},
      {"application/json", true},   {"application/problem+JSON", true}, {"image/jpeg", false},
      {"image/tiff", false},        {"application/pdf", false},         {"", false},
      {std::nullopt, false},        {"image/text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclaresTextOrJson(c.contentType), c.textOrJson) << c.contentType.value_or("(none)");
}

// A Status header decides the result even when its text is shorter than 24 characters, and even
// when an X-Status header or a body is present. X-Status is used whole, with its name matched in
// any case. The body rule looks only at the first line, where "\r" does not end it. It takes the
// text between the last "Status:" that still has a "<" after it and that "<". Without a match it
// returns the fallback.
TEST(ReplyStatusText, HeaderRulesThenFirstLineOfBodyThenFallback) {
  // Appending exactly 24 characters checks that precisely that many are dropped from the end of
  // the Status header.
  const std::string pad24(24, '#');
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string expected;
  } cases[] = {
      {{{"Status", "Busy" + pad24}, {"X-Status", "Other"}}, "", "Busy"},
      {{{"status", "Lower case name" + pad24}}, "", "Lower case name"},
      {{{"Status", pad24}, {"X-Status", "Other"}}, "", ""},
      {{{"Status", "short"}}, "<p>Status: body</p>", ""},
      {{{"X-Status", "Paper jam at the feeder"}}, "<p>Status: body</p>", "Paper jam at the feeder"},
      {{{"x-STATUS", "any case"}}, "", "any case"},
      {{}, "<html><p>Status: Conflict</p></html>", " Conflict"},
      {{}, "Status:a<b Status:c", "a"},
      {{}, "Status:one< Status:two<", "two"},
      {{}, "Status:\r ends\r<", "\r ends\r"},
      {{}, "<html>\n<p>Status: second line</p>", "fallback"},
      {{}, "Status: no angle bracket", "fallback"},
      {{}, "Status:<", ""},
      {{}, "Status:Status:<", ""},
      {{}, "x<Status: after the last bracket", "fallback"},
      {{}, "Status:a<Status: none after", "a"},
      {{}, "", "fallback"},
  };
  for (const auto& c : cases) {
    HttpHeaders headers;
    for (const auto& [name, value] : c.headers) headers.Add(name, value);
    EXPECT_EQ(ReplyStatusText(headers, c.body, "fallback"), c.expected) << c.body;
  }
}

// The "Status" rule drops 24 characters, not bytes: a non-ASCII text is never cut inside a
// character, and a byte that is not UTF-8 counts as one character, shown as U+FFFD.
TEST(ReplyStatusText, StatusHeaderDropsCharactersNotBytes) {
  // 24 euro signs make 72 bytes, so dropping 24 bytes instead would keep 16 of them.
  const std::string euros24 = [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "\u20ac";  // three bytes each
    return s;
  }();
  const std::string pad24(24, '#');
  const struct {
    std::string status;
    std::string expected;
  } cases[] = {
      {"Papierstau \u00fcberpr\u00fcfen" + pad24, "Papierstau \u00fcberpr\u00fcfen"},
      {"\u7d19\u8a70\u307e\u308a" + euros24, "\u7d19\u8a70\u307e\u308a"},
      {"OK \U0001F5A8" + euros24, "OK \U0001F5A8"},
      {"ab" + std::string(23, '#') + "\u00e9", "ab"},  // bytes would leave "ab#"
      {euros24, ""},
      {"Bourrage d\xe9tect\xe9" + pad24, "Bourrage d\ufffdtect\ufffd"},  // Latin-1 bytes
      {"\xe9" + pad24, "\ufffd"},
      {"x" + std::string(24, '\xff'), "x"},  // each bad byte is one character
  };
  for (const auto& c : cases) {
    HttpHeaders headers;
    headers.Add("Status", c.status);
    EXPECT_EQ(ReplyStatusText(headers, "", "fallback"), c.expected) << c.status;
  }
}

// Four dot-separated runs of digits pass even above 255. Any port, blank, letter or empty run
// fails.
TEST(IsDottedIPv4, FourDigitRunsAndNothingElse) {
  const struct {
    const char* text;
    bool ip;
  } cases[] = {
      {"192.168.1.20", true}, {"10.0.0.1", true},  {"999.999.999.999", true}, {"1.2.3", false},
      {"1.2.3.4.5", false},   {"1.2.3.", false},   {".1.2.3", false},         {"1..2.3", false},
      {"a.b.c.d", false},     {"1.2.3.4 ", false}, {"scanner", false},        {"", false},
      {"1.2.3.4:8080", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDottedIPv4(c.text), c.ip) << c.text;
}

// The dot is only a separator, so an empty domain gets none.
TEST(DotForDomain, DotOnlyWithADomain) {
  EXPECT_EQ(DotForDomain(""), "");
  EXPECT_EQ(DotForDomain("example.lan"), ".");
}

// Only the length of 14, the all-digit content and the leading "20" are checked, since the value
// depends on the clock.
TEST(TimeStampNow, FourteenDigits) {
  const std::string stamp = TimeStampNow();
  ASSERT_EQ(stamp.size(), 14u);
  for (char c : stamp) EXPECT_TRUE(c >= '0' && c <= '9') << stamp;
  EXPECT_EQ(stamp.substr(0, 2), "20");
}

}  // namespace
}  // namespace scanner_api
