#pragma once
#include <string>
#include <string_view>

namespace client_common {
// "ColorMode" -> "Color Mode", "DPI" -> "DPI", "ImageOffsetX" -> "Image OffsetX".
std::string Labelize(std::string_view text);
}
