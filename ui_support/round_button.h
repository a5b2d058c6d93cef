#pragma once
// A large round-cornered push button in a colour of its own, lighter while the pointer is
// over it. Emits wxEVT_BUTTON on a click, Space or Enter; its accessible name is its label.
#include <wx/control.h>

class wxDC;

namespace ui_support {

class RoundButton : public wxControl {
 public:
  RoundButton(wxWindow* parent, wxWindowID id, const wxString& label,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  void SetLabel(const wxString& label) override;
  bool SetBackgroundColour(const wxColour& colour) override;  // the button's face
  void SetHoverColour(const wxColour& colour);
  wxColour GetHoverColour() const { return hoverColour_; }
  bool Enable(bool enable = true) override;

  // What a user's click does: wxEVT_BUTTON to the handlers, when enabled.
  void Click();
  // The colour the face has now (hover and disabled looks included).
  wxColour FaceColour() const;
  // Draws the button into dc over its client size (the paint handler uses it).
  void Draw(wxDC& dc);

  bool AcceptsFocus() const override { return IsEnabled(); }

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);

  wxColour hoverColour_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace ui_support
