// The round button: clicks, keyboard, hover and disabled looks, and what it draws.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "tests/gui_support/gui_test.h"
#include "ui_support/accessibility.h"
#include "ui_support/round_button.h"

namespace {

using ui_support::RoundButton;

// kPanel is the colour of the panel behind the button, so pixels of that colour in a drawing show
// where no face was painted.
const wxColour kGreen(0, 128, 0), kHoverGreen(0, 160, 0), kPanel(230, 230, 230);

class RoundButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Round");
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(kPanel);
    // The button is 200 by 100, so the default mouse point (100, 50) is its centre and x 250 lies
    // outside it.
    button = new RoundButton(panel, wxID_ANY, "Start Scanning", wxDefaultPosition, wxSize(200, 100));
    button->SetBackgroundColour(kGreen);
    button->SetHoverColour(kHoverGreen);
    // The handler also checks that the click event names the button as its source.
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
      ++clicks;
      EXPECT_EQ(e.GetEventObject(), button);
    });
    frame->Show();
  }
  void TearDown() override { frame->Destroy(); }

  // Events go straight to the button's handler, with no real pointer or focus involved.
  void Mouse(wxEventType type, wxPoint at = wxPoint(100, 50)) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
  }
  void Key(int code) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
  }

  wxFrame* frame = nullptr;
  RoundButton* button = nullptr;
  int clicks = 0;
};

// The same button serves all cases, so clicks is reset and the enabled state is set each time.
TEST_F(RoundButtonTest, PressAndReleaseInsideClicksOnlyWhenEnabled) {
  struct Case { const char* what; bool enabled; wxPoint releaseAt; int clicks; };
  const Case cases[] = {
      {"enabled, released inside", true, wxPoint(100, 50), 1},
      {"enabled, released outside", true, wxPoint(250, 50), 0},
      {"disabled", false, wxPoint(100, 50), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    button->Enable(c.enabled);
    Mouse(wxEVT_LEFT_DOWN);
    Mouse(wxEVT_LEFT_UP, c.releaseAt);
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST_F(RoundButtonTest, SpaceAndEnterClickOtherKeysDoNot) {
  // Space and Return each click once and A does not, which makes two clicks in all.
  for (int key : {int(WXK_SPACE), int(WXK_RETURN), int('A')}) Key(key);
  EXPECT_EQ(clicks, 2);
}

TEST_F(RoundButtonTest, HoverAndDisabledLooks) {
  EXPECT_EQ(button->FaceColour(), kGreen);
  Mouse(wxEVT_ENTER_WINDOW);
  EXPECT_EQ(button->FaceColour(), kHoverGreen);
  button->Disable();
  // The disabled face differs from both the normal and the hover colour; the test leaves open
  // which colour it is.
  const wxColour disabled = button->FaceColour();
  EXPECT_NE(disabled, kHoverGreen);
  EXPECT_NE(disabled, kGreen);
  button->Enable();
  Mouse(wxEVT_LEAVE_WINDOW);
  EXPECT_EQ(button->FaceColour(), kGreen);

  // The panel's colours as Onetap switches them: the new colours take effect at once.
  button->SetBackgroundColour(wxColour(128, 0, 0));
  button->SetHoverColour(wxColour(160, 0, 0));
  EXPECT_EQ(button->FaceColour(), wxColour(128, 0, 0));
  Mouse(wxEVT_ENTER_WINDOW);
  EXPECT_EQ(button->FaceColour(), wxColour(160, 0, 0));
}

TEST_F(RoundButtonTest, LabelIsItsAccessibleName) {
  EXPECT_EQ(ui_support::GetAccessibleName(button), "Start Scanning");
  button->SetLabel("Abort Scanning");
  EXPECT_EQ(button->GetLabel(), "Abort Scanning");
  EXPECT_EQ(ui_support::GetAccessibleName(button), "Abort Scanning");
  // The native handle is the GTK widget, whose accessible object must report the push button role.
  AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(button->GetHandle()));
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_PUSH_BUTTON);
}

TEST_F(RoundButtonTest, DrawsARoundedFaceOverWhatIsBehindIt) {
  const wxSize size = button->GetClientSize();
  ASSERT_EQ(size, wxSize(200, 100));
  wxBitmap bitmap(size);
  {
    // The memory DC is closed in its own scope, so the drawing is complete in the bitmap before
    // ConvertToImage reads it.
    wxMemoryDC dc(bitmap);
    button->Draw(dc);
  }
  wxImage image = bitmap.ConvertToImage();
  auto pixel = [&](int x, int y) { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };
  // Both corners show the panel colour, so the face is rounded and what lies behind it is drawn.
  EXPECT_EQ(pixel(0, 0), kPanel) << "corner is round";
  EXPECT_EQ(pixel(size.x - 1, size.y - 1), kPanel);
  EXPECT_EQ(pixel(10, size.y / 2), kGreen) << "face";
  EXPECT_EQ(pixel(size.x / 2, 8), kGreen);

  // The label is drawn in black somewhere in the middle band.
  bool ink = false;
  // Scans the middle third of the rows and stops at the first black pixel.
  for (int x = 0; x < size.x && !ink; ++x)
    for (int y = size.y / 3; y < 2 * size.y / 3 && !ink; ++y) ink = pixel(x, y) == *wxBLACK;
  EXPECT_TRUE(ink);
}

TEST_F(RoundButtonTest, BestSizeFitsTheLabel) {
  auto* sized = new RoundButton(frame, wxID_ANY, "Waiting...");
  const wxSize small = sized->GetBestSize();
  sized->SetLabel("A much longer label than before");
  EXPECT_GT(sized->GetBestSize().x, small.x);
  // The best size is wider than the label text alone, so it leaves room around the label.
  EXPECT_GT(small.x, sized->GetTextExtent("Waiting...").x);
}

}  // namespace
