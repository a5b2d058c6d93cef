/*
 * A wxControl push button that paints itself: OnPaint buffers and calls Draw, which fills the
 * corners with the parent's colour, then draws face, border, focus ring and centred label through
 * a graphics context. Mouse handlers keep hovered_ and pressed_, which FaceColour and Draw read,
 * and each change repaints. A click, Space or Enter goes through Click, which sends wxEVT_BUTTON
 * only while enabled. The label also sets the accessible name and the best size.
 */
#include "ui_support/round_button.h"

#include <memory>

#include <gtk/gtk.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include "ui_support/accessibility.h"

namespace ui_support {
namespace {

constexpr double kCornerRadius = 12.0;
constexpr int kPadding = 16;

// Moves each channel of a toward b by weightOfB, rounding to nearest; 0 gives a, 1 gives b.
wxColour Mix(const wxColour& a, const wxColour& b, double weightOfB) {
  auto mix = [&](unsigned char x, unsigned char y) {
    return static_cast<unsigned char>(x + (y - x) * weightOfB + 0.5);
  };
  return wxColour(mix(a.Red(), b.Red()), mix(a.Green(), b.Green()), mix(a.Blue(), b.Blue()));
}

}  // namespace

RoundButton::RoundButton(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);  // every pixel is ours: no flicker, corners included
  SetForegroundColour(*wxBLACK);
  // The base call sets the face without the Refresh the override adds.
  wxControl::SetBackgroundColour(wxColour(0, 128, 0));
  hoverColour_ = wxColour(0, 160, 0);
  SetLabel(label);
  if (AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(GetHandle())))
    atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
  // SetInitialSize takes the best size from DoGetBestClientSize.
  if (size == wxDefaultSize) SetInitialSize();

  Bind(wxEVT_PAINT, &RoundButton::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, &RoundButton::OnMouse, this);
  Bind(wxEVT_LEAVE_WINDOW, &RoundButton::OnMouse, this);
  Bind(wxEVT_LEFT_DOWN, &RoundButton::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &RoundButton::OnMouse, this);
  Bind(wxEVT_KEY_DOWN, &RoundButton::OnKey, this);
  // Focus changes repaint so the dotted ring appears or goes.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
}

void RoundButton::SetLabel(const wxString& label) {
  wxControl::SetLabel(label);
  SetAccessibleName(this, label.utf8_string());
  InvalidateBestSize();
  Refresh();
}

bool RoundButton::SetBackgroundColour(const wxColour& colour) {
  wxControl::SetBackgroundColour(colour);
  Refresh();
  return true;
}

void RoundButton::SetHoverColour(const wxColour& colour) {
  hoverColour_ = colour;
  Refresh();
}

bool RoundButton::Enable(bool enable) {
  // wx returns false when the state does not change; then nothing is repainted.
  if (!wxControl::Enable(enable)) return false;
  // Dropping the press when disabled stops a later release from clicking.
  if (!enable) pressed_ = false;
  Refresh();
  return true;
}

void RoundButton::Click() {
  if (!IsEnabled()) return;
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

wxColour RoundButton::FaceColour() const {
  const wxColour face = GetBackgroundColour();
  // For the default face (0,128,0): red 0+192*0.6 rounds to 115, green 128+64*0.6 to 166, giving
  // (115,166,115).
  if (!IsEnabled()) return Mix(face, wxColour(192, 192, 192), 0.6);  // washed out, still recognisable
  if (hovered_ && hoverColour_.IsOk()) return hoverColour_;
  return face;
}

void RoundButton::Draw(wxDC& dc) {
  const wxSize size = GetClientSize();
  // The corners show what is behind the button.
  const wxColour behind = GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE;
  dc.SetBackground(wxBrush(behind));
  dc.Clear();

  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
  // Without a graphics context only the parent-coloured background is drawn.
  if (!gc) return;
  const wxColour face = FaceColour();
  gc->SetBrush(wxBrush(pressed_ ? Mix(face, *wxBLACK, 0.15) : face));
  gc->SetPen(wxPen(Mix(face, *wxBLACK, 0.3)));
  // Half-pixel offsets put the one-pixel pen on pixel centres, keeping the border inside the
  // client area.
  gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1.0, size.y - 1.0, kCornerRadius);
  if (HasFocus()) {
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->SetPen(wxPen(Mix(face, *wxWHITE, 0.7), 1, wxPENSTYLE_DOT));
    // The focus ring sits 4 pixels inside the border with a radius 4 smaller.
    gc->DrawRoundedRectangle(4.5, 4.5, size.x - 9.0, size.y - 9.0, kCornerRadius - 4);
  }

  const wxColour ink = IsEnabled() ? GetForegroundColour() : Mix(GetForegroundColour(), face, 0.5);
  gc->SetFont(GetFont(), ink);
  double w = 0, h = 0;
  gc->GetTextExtent(GetLabel(), &w, &h);
  gc->DrawText(GetLabel(), (size.x - w) / 2, (size.y - h) / 2);
}

wxSize RoundButton::DoGetBestClientSize() const {
  // wxClientDC needs a non-const window, hence the const_cast.
  wxClientDC dc(const_cast<RoundButton*>(this));
  dc.SetFont(GetFont());
  const wxSize text = dc.GetTextExtent(GetLabel());
  // 16 pixels of padding on each side, 8 above and below the text.
  return wxSize(text.x + 2 * kPadding, text.y + kPadding);
}

void RoundButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Draw(dc);
}

void RoundButton::OnMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_ENTER_WINDOW) {
    hovered_ = true;
  } else if (type == wxEVT_LEAVE_WINDOW) {
    hovered_ = false;
    pressed_ = false;
  } else if (type == wxEVT_LEFT_DOWN) {
    // A disabled button takes no press and no focus.
    pressed_ = IsEnabled();
    if (pressed_) SetFocus();
  } else if (type == wxEVT_LEFT_UP) {
    // A press released outside the button is no click, as with native buttons.
    const bool click = pressed_ && GetClientRect().Contains(event.GetPosition());
    pressed_ = false;
    Refresh();
    if (click) Click();
    // Returning here skips event.Skip, so the release stops at this button.
    return;
  }
  Refresh();
  event.Skip();
}

void RoundButton::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    Click();
    return;
  }
  event.Skip();
}

}  // namespace ui_support
