/*
 * Builds the About page: one block of text, made line by line, fills a read-only, centred,
 * multi-line text control that a vertical sizer stretches over the whole page.
 */
#include "capform/tab_about_panel.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace capform {

// Each call of the lambda appends its argument and a newline, so the empty calls give the blank
// lines between blocks and the result always ends with a newline.
std::string TabAboutPanel::AboutText() {
  std::string text;
  auto line = [&text](const std::string& s) { text += s + "\n"; };
  line("");
  line("Trevalon Scanning Application");
  line("");
  line(VERSION);
  line("");
  line("Copyright \xC2\xA9 2024-" + std::to_string(COPYRIGHT) + " Trevalon Imaging. All rights reserved.");
  line("");
  line("");
  line("");
  line("This application is a development tool for integrating with Trevalon Web Enabled Scanners");
  line("");
  line("");
  line("");
  line("");
  line("");
  line("https://www.trevalon.example/");
  line("https://www.trevalon.example/scanners/web-api/");
  return text;
}

TabAboutPanel::TabAboutPanel(AppNotebook* parent) : wxPanel(parent), Notebook(parent) {
  // The text goes through FromOutside before it reaches the control, and read-only keeps the user
  // from changing it.
  AboutTextWindow = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(AboutText()), wxDefaultPosition,
                                   wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_CENTRE);
  AboutTextWindow->SetFont(wxFontInfo(12).Family(wxFONTFAMILY_DECORATIVE).Style(wxFONTSTYLE_NORMAL).Weight(wxFONTWEIGHT_NORMAL));
  ui_support::SetAccessibleName(AboutTextWindow, "About");
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(AboutTextWindow, 1, wxEXPAND);
  SetSizer(page);
}

}  // namespace capform
