// The number guards: the input is put where a capabilities document, a status reply and a
// settings value carry numbers, and every reader that turns them into whole numbers must
// answer without undefined behaviour (the sanitizers watch every cast) and agree with a
// model of what a 64-bit integer holds.
#include <charconv>
#include <cmath>
#include <string>

#include "client_common/capability_lookups.h"
#include "probex/scanner_status.h"
#include "scanner_api/capabilities.h"
#include "scanner_api/outside_numbers.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using scanner_api::Json;

// Whether the decimal text of a JSON integer names a 64-bit integer (from_chars decides).
bool FitsInt64(const Json& integer) {
  const std::string text = integer.dump();
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  return error == std::errc() && end == text.data() + text.size();
}

void CheckOneNumber(const Json& value) {
  const auto whole = scanner_api::WholeNumberIn(value);
  FUZZ_CHECK(whole.has_value() == (value.is_number_integer() && FitsInt64(value)));
  if (whole) FUZZ_CHECK(Json(*whole).dump() == value.dump());
  const auto truncated = scanner_api::TruncatedNumberIn(value);
  if (value.is_number_float()) {
    const long double t = std::trunc(static_cast<long double>(value.get<double>()));
    const bool fits = std::isfinite(t) && t >= -9223372036854775808.0L && t < 9223372036854775808.0L;
    FUZZ_CHECK(truncated.has_value() == fits);
    if (truncated) FUZZ_CHECK(static_cast<long double>(*truncated) == t);
  } else {
    FUZZ_CHECK(truncated == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::SilenceStandardOutput(), true);
  (void)quiet;
  const std::string text(fuzz::AsText(data, size));

  const auto parsed = scanner_api::ParseWholeNumber(text);
  std::int64_t model = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), model);
  const bool modelOk = !text.empty() && text[0] != '+' && error == std::errc() && end == text.data() + text.size();
  FUZZ_CHECK(parsed.has_value() == modelOk);
  if (parsed) FUZZ_CHECK(*parsed == model);

  Json number;
  if (!scanner_api::TryParseJson(text, number) || !number.is_number()) return 0;
  CheckOneNumber(number);

  // The same number everywhere a document or a reply carries one.
  const std::string n = number.dump();
  Json capabilities;
  FUZZ_CHECK(scanner_api::TryParseJson(
      R"({"Configuration": {"DPI": [200, )" + n + R"(], "JpegQuality": [)" + n + R"(],
          "Brightness": {"Min": )" + n + R"(, "Max": )" + n + R"(, "Label": "B"},
          "Contrast": {"Min": 0, "Max": )" + n + R"(, "Label": "C"}},
          "Defaults": {"DPI": )" + n + R"(, "Brightness": )" + n + R"(}})",
      capabilities));
  for (const auto& control : scanner_api::DeriveControls(capabilities)) {
    FUZZ_CHECK(control.min <= control.max || control.kind != scanner_api::ControlKind::NumberBox);
    if (control.kind == scanner_api::ControlKind::IntegerDropDown) {
      for (const std::string& item : control.items) FUZZ_CHECK(scanner_api::ParseWholeNumber(item).has_value());
    }
  }
  for (const std::string& entry : client_common::DpiChoiceTexts(capabilities))
    FUZZ_CHECK(scanner_api::ParseWholeNumber(entry).has_value());
  (void)client_common::RangeAt(capabilities, {"Configuration", "Brightness"});
  (void)client_common::SpinNumber(number);
  (void)client_common::IsTruthy(number);

  Json status;
  FUZZ_CHECK(scanner_api::TryParseJson(R"({"Status": {"State": "Scanning", "ErrorNum": )" + n +
                                           R"(, "NumImagesScanned": )" + n + R"(, "NumImagesStored": )" + n +
                                           R"(, "PercentAvailable": )" + n + "}}",
                                       status));
  std::string problem;
  if (const auto read = probex::ReadScannerStatus(status, problem)) {
    FUZZ_CHECK(read->numImagesScanned <= 2147483647);
    FUZZ_CHECK(scanner_api::WholeNumberIn(number).has_value());
  }
  return 0;
}
