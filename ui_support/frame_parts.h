#pragma once
// Pieces the bench's and the one-button program's frames share.
#include <wx/string.h>

class wxMenuBar;
class wxWindow;

namespace ui_support {

// "&File" with "E&xit\tAlt-X" and "&Help" with "&About", with their help texts.
wxMenuBar* MakeExitAboutMenuBar();

// The text broken into lines no wider than `width` pixels in the window's font.
wxString WordWrap(wxWindow* window, const wxString& text, int width);

}  // namespace ui_support
