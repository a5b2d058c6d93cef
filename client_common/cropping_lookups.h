#pragma once
// The cropping controls' reads of the capabilities document.
#include <string>
#include <vector>

#include "client_common/capability_lookups.h"

namespace client_common {

// The cropping-image choices allowed with a cropping mode:
// "SubControls" -> mode -> "CroppingMode" -> "CroppingImage"; empty when missing.
std::vector<std::string> CroppingImagesForMode(const Json& capabilities, const std::string& mode);

// Whether a cropping image brings the offset and size controls: its entry
// "SubControls" -> image -> "CroppingImage" exists and is not empty.
bool CroppingImageHasSubControls(const Json& capabilities, const std::string& image);

}  // namespace client_common
