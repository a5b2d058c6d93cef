/*
 * Outside bytes go through TextFromOutside, then into wxString::FromUTF8 with their explicit
 * length.
 */
#include "ui_support/outside_wx_text.h"

#include "scanner_api/outside_text.h"

namespace ui_support {

wxString FromOutside(std::string_view bytes) {
  const std::string text = scanner_api::TextFromOutside(bytes);
  return wxString::FromUTF8(text.data(), text.size());
}

}  // namespace ui_support
