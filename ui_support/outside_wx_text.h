#pragma once
// Window text from outside bytes through the suite's one text rule: wxString::FromUTF8
// alone gives an empty string for bytes that are not valid UTF-8.
#include <string_view>

#include <wx/string.h>

namespace ui_support {

wxString FromOutside(std::string_view bytes);

}  // namespace ui_support
