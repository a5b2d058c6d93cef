// Saved-value rules that need no index, and the one-shot forms of the validator.
#include <cstdint>

#include "scanner_api/capabilities.h"

namespace scanner_api {

// Falsy values are null, a discarded parse result, false, a zero of any number kind, an empty
// text, an empty list, object or binary. Everything else is true, so the text "0" is true while
// the integer 0 is false.
bool IsTrueValued(const Json& value) {
  if (value.is_null() || value.is_discarded()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_structured()) return !value.empty();
  if (value.is_binary()) return !value.get_binary().empty();
  return true;
}

// Each call builds a full index of the whole document, so the cost of one call grows with the
// document's size.
bool SavedValueIsAccepted(const Json& capabilities, const std::string& name, const Json& saved) {
  return SavedValueValidator(capabilities).IsAccepted(name, saved);
}

// The same one-shot form as above, rebuilding the index on every call.
Json ChooseInitialValue(const Json& capabilities, const std::string& name, const Json& defaultValue,
                        const Json& saved) {
  return SavedValueValidator(capabilities).ChooseInitialValue(name, defaultValue, saved);
}

}  // namespace scanner_api
