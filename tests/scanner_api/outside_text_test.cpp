#include "scanner_api/outside_text.h"

#include <gtest/gtest.h>

#include "scanner_api/json_text.h"

namespace scanner_api {
namespace {

TEST(TextFromOutside, ValidUtf8StaysAndEachBadSequenceIsOneReplacement) {
  const std::string R = "\ufffd";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"plain ASCII\r\n\t", "plain ASCII\r\n\t"},
      {"\u00e9\u20ac\U0001F5A8\U0010FFFF", "\u00e9\u20ac\U0001F5A8\U0010FFFF"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
      {"caf\xe9", "caf" + R},                       // Latin-1
      {"\x80", R},                                  // lone continuation byte
      {"\xc3", R},                                  // truncated at the end
      {"\xc3(", R + "("},                           // truncated, next byte kept
      {"\xe2\x82", R},                              // a truncated three-byte sequence is one
      {"\xe2\x82x\xe2\x82\xac", R + "x\u20ac"},
      {"\xc0\xaf", R + R},                          // overlong: C0 never starts a sequence
      {"\xe0\x80\xaf", R + R + R},                  // overlong three-byte form
      {"\xed\xa0\x80", R + R + R},                  // a surrogate
      {"\xf4\x90\x80\x80", R + R + R + R},          // above U+10FFFF
      {"\xf0\x9f\x96", R},                          // truncated four-byte sequence
      {"\xfe\xff", R + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextFromOutside(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.text) << c.bytes;
    EXPECT_EQ(CharacterCount(c.bytes), CharacterCount(c.text)) << c.bytes;
    EXPECT_TRUE(IsValidUtf8(TextFromOutside(c.bytes))) << c.bytes;
  }
}

TEST(DropLastCharacters, CountsCharactersOfTheReadText) {
  EXPECT_EQ(DropLastCharacters("\u00e9t\u00e9", 1), "\u00e9t");
  EXPECT_EQ(DropLastCharacters("\u00e9t\u00e9", 3), "");
  EXPECT_EQ(DropLastCharacters("\u00e9t\u00e9", 4), "");
  EXPECT_EQ(DropLastCharacters("a\xff\xfe", 1), "a\ufffd");
  EXPECT_EQ(DropLastCharacters("\U0001F5A8\U0001F5A8", 0), "\U0001F5A8\U0001F5A8");
}

// A JSON text with a Latin-1 byte in a string reads with U+FFFD there instead of being
// refused whole; valid documents read as before.
TEST(TryParseJson, TextsThatAreNotUtf8ReadThroughTheTextRule) {
  Json parsed;
  ASSERT_TRUE(TryParseJson("{\"State\": \"Pr\xeat\", \"N\": 1}", parsed));
  EXPECT_EQ(parsed["State"], "Pr\ufffdt");
  EXPECT_EQ(parsed["N"], 1);
  ASSERT_TRUE(TryParseJson("{\"State\": \"Pr\u00eat\"}", parsed));
  EXPECT_EQ(parsed["State"], "Pr\u00eat");
  EXPECT_FALSE(TryParseJson("{\"State\": \xea}", parsed));  // still not JSON
}

}  // namespace
}  // namespace scanner_api
