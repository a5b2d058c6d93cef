#pragma once
// The "About" page: the program's name, version, copyright and the maker's web addresses.
#include <string>

#include <wx/panel.h>

class wxTextCtrl;

namespace capform {

class AppNotebook;

class TabAboutPanel : public wxPanel {
 public:
  explicit TabAboutPanel(AppNotebook* parent);

  static std::string AboutText();

  AppNotebook* Notebook;
  wxTextCtrl* AboutTextWindow = nullptr;
};

}  // namespace capform
