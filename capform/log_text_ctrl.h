#pragma once
// The Log tab's text field: a read-only multi-line text control that stays cheap however long
// the log grows. wxGTK lays out every line of a text view again after each thaw, and the
// notebook freezes every tab around each event, so here a freeze only holds painting; while
// the tab is hidden the text is kept with no layout at all, and laid out once when it shows.
#include <wx/textctrl.h>

#ifdef __WXGTK__
typedef struct _GtkTextMark GtkTextMark;
#endif

namespace capform {

class LogTextCtrl : public wxTextCtrl {
 public:
  LogTextCtrl(wxWindow* parent, wxWindowID id);
  ~LogTextCtrl() override;

  // While held (its tab hidden) appended text costs no layout. On release the view shows the
  // end when text came in meanwhile, else the lines it showed before.
  void HoldLayout(bool hold);

 protected:
#ifdef __WXGTK__
  void DoFreeze() override;
  void DoThaw() override;

 private:
  void RestoreView();

  bool held_ = false;
  bool detached_ = false;       // the freeze in force is the one that detached the text
  bool restorePending_ = false;
  GtkTextMark* topLine_ = nullptr;  // the first line in view when the hold began
  int charsWhenHeld_ = 0;
#endif
};

}  // namespace capform
