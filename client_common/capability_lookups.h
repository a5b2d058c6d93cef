#pragma once
// Reads of the capabilities document shared by the configuration controls of the bench and
// of the one-button program. Every read goes through GetFromDictionary, so a missing key
// prints its warning line and yields the caller's default.
#include <string>
#include <vector>

#include "scanner_api/json_text.h"

namespace client_common {

using scanner_api::Json;

// "Configuration" -> key; an empty list when missing.
Json AllowedValues(const Json& capabilities, const std::string& key);
// The members of an allowed-values list as the texts a drop-down shows (integers in decimal);
// empty for anything that is not a list.
std::vector<std::string> ChoiceTexts(const Json& allowedValues);
// The integers of the "DPI" list in decimal; other members are left out.
std::vector<std::string> DpiChoiceTexts(const Json& capabilities);
// "Defaults" -> key, or `fallback`.
Json DefaultValue(const Json& capabilities, const std::string& key, const Json& fallback);

struct SpinRange {
  int min = 0;
  int max = 0;
};
// "Min" and "Max" of the range record at `recordPath` (0 where missing or not a number).
SpinRange RangeAt(const Json& capabilities, const std::vector<std::string>& recordPath);
// "Label" of the record at `recordPath`, or `missing`.
std::string LabelAt(const Json& capabilities, const std::vector<std::string>& recordPath,
                    const std::string& missing);

// A number from the document as a spin control value: integers as they are (clamped to int),
// fractions truncated; 0 for anything else.
int SpinNumber(const Json& value);
// The text a widget shows for a value: texts as they are, numbers in decimal, null as "".
std::string ValueText(const Json& value);
// Whether a value counts as set: not null, false, 0, an empty text, list or object.
bool IsTruthy(const Json& value);

}  // namespace client_common
