// The one rule for bytes from outside: any bytes give valid UTF-8 (judged by the JSON
// library's own, independent UTF-8 check), valid UTF-8 comes back unchanged, each bad
// sequence costs exactly one character, and the rule is idempotent. The "Status" rule built
// on it drops exactly 24 characters and never cuts one.
#include <string>

#include "scanner_api/json_text.h"
#include "scanner_api/outside_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// nlohmann's writer refuses a string that is not UTF-8.
bool LibraryCallsItUtf8(const std::string& text) {
  try {
    (void)scanner_api::Json(text).dump();
    return true;
  } catch (const scanner_api::Json::type_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::AsText(data, size));
  const std::string text = scanner_api::TextFromOutside(bytes);
  const bool valid = scanner_api::IsValidUtf8(bytes);
  FUZZ_CHECK(valid == LibraryCallsItUtf8(bytes));
  FUZZ_CHECK(LibraryCallsItUtf8(text));
  FUZZ_CHECK(scanner_api::IsValidUtf8(text));
  FUZZ_CHECK(!valid || text == bytes);
  FUZZ_CHECK(valid || text != bytes);
  FUZZ_CHECK(scanner_api::TextFromOutside(text) == text);
  FUZZ_CHECK(scanner_api::CharacterCount(text) == scanner_api::CharacterCount(bytes));
  // Nothing is dropped: every byte shows up as itself or inside one replacement character.
  FUZZ_CHECK(text.size() >= bytes.size() / 3);

  const std::size_t count = scanner_api::CharacterCount(bytes);
  const std::string shortened = scanner_api::DropLastCharacters(bytes, 24);
  FUZZ_CHECK(text.rfind(shortened, 0) == 0);
  FUZZ_CHECK(scanner_api::CharacterCount(shortened) == (count > 24 ? count - 24 : 0));
  FUZZ_CHECK(scanner_api::IsValidUtf8(shortened));
  return 0;
}
