#pragma once
// wxGTK 3.2 has no accessibility API of its own: names go through GTK's ATK object.
#include <string>

class wxWindow;
class wxStatusBar;
class wxTextCtrl;

namespace ui_support {

void SetAccessibleName(wxWindow* window, const std::string& name);
std::string GetAccessibleName(wxWindow* window);  // read back through ATK (tests)
// The status bar's first field mirrored into its accessible name: the current text now,
// and any later change (wxFrame::SetStatusText, menu help texts) at the next idle time.
void MirrorStatusBarText(wxStatusBar* statusBar);
// Sets field 0 and its accessible name at once: the way windows write their status bar.
void SetStatusBarText(wxStatusBar* statusBar, const std::string& text);
// A status line (read-only text) exposing its current text as its accessible name.
void SetStatusLineText(wxTextCtrl* line, const std::string& text);

}  // namespace ui_support
