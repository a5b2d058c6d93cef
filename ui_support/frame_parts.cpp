/*
 * Shared frame pieces: a File/Help menu bar and a word wrapper that measures in pixels through
 * wxTextWrapper.
 */
#include "ui_support/frame_parts.h"

#include <wx/menu.h>
#include <wx/textwrapper.h>

namespace ui_support {

// The menus are heap-allocated and handed to the menu bar; the caller takes the bar.
wxMenuBar* MakeExitAboutMenuBar() {
  auto* fileMenu = new wxMenu;
  fileMenu->Append(wxID_EXIT, "E&xit\tAlt-X", "Close window and exit program.");
  auto* helpMenu = new wxMenu;
  helpMenu->Append(wxID_ABOUT, "&About", "Information about this program");
  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, "&File");
  menuBar->Append(helpMenu, "&Help");
  return menuBar;
}

wxString WordWrap(wxWindow* window, const wxString& text, int width) {
  class Wrapper : public wxTextWrapper {
   public:
    wxString lines;

   protected:
    void OnOutputLine(const wxString& line) override { lines += line; }
    // Lines are joined by the newlines OnNewLine adds between them.
    void OnNewLine() override { lines += '\n'; }
  } wrapper;
  wrapper.Wrap(window, text, width);
  return wrapper.lines;
}

}  // namespace ui_support
