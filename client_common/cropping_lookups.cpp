/*
 * Both lookups read one SubControls path with GetFromDictionary and convert it with ChoiceTexts or
 * IsTruthy, so a missing entry gives no choices or false.
 */
#include "client_common/cropping_lookups.h"

#include "scanner_api/capabilities.h"

namespace client_common {

using scanner_api::GetFromDictionary;

std::vector<std::string> CroppingImagesForMode(const Json& capabilities, const std::string& mode) {
  return ChoiceTexts(
      GetFromDictionary(capabilities, Json::array(), {"SubControls", mode, "CroppingMode", "CroppingImage"}));
}

bool CroppingImageHasSubControls(const Json& capabilities, const std::string& image) {
  return IsTruthy(GetFromDictionary(capabilities, Json::object(), {"SubControls", image, "CroppingImage"}));
}

}  // namespace client_common
