// Accessible names through GTK's accessibility objects, and status texts that screen
// readers can read.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "tests/gui_support/gui_test.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace {

using ui_support::GetAccessibleName;

std::string AtkName(GtkWidget* widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name ? name : "";
}

class AccessibilityTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Accessibility");
    frame->Show();
  }
  void TearDown() override { frame->Destroy(); }
  wxFrame* frame = nullptr;
};

TEST_F(AccessibilityTest, NameOfEveryKindOfControlReadsBack) {
  struct Case { const char* kind; wxWindow* control; std::string name; };
  wxTextCtrl* log = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
  const Case cases[] = {
      {"button", new wxButton(frame, wxID_ANY, "..."), "Choose Folder"},
      {"text", new wxTextCtrl(frame, wxID_ANY, "10.0.0.5"), "Scanner Address"},
      {"multi-line text", log, "Log"},
      {"combo box", new wxComboBox(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY), "Color Mode"},
      {"spin control", new wxSpinCtrl(frame, wxID_ANY), "Dpi"},
      {"check box", new wxCheckBox(frame, wxID_ANY, ""), "Auto Start"},
      {"static text", new wxStaticText(frame, wxID_ANY, "x"), "Übersicht ✓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_NE(GetAccessibleName(c.control), c.name);
    ui_support::SetAccessibleName(c.control, c.name);
    EXPECT_EQ(GetAccessibleName(c.control), c.name);
  }
  // A screen reader announces the widget that has the focus: the text view inside the scroller.
  EXPECT_EQ(AtkName(log->GetConnectWidget()), "Log");
}

TEST_F(AccessibilityTest, StatusBarTextIsMirroredIntoItsName) {
  wxStatusBar* bar = frame->CreateStatusBar();
  frame->SetStatusText("Ready");
  ui_support::MirrorStatusBarText(bar);
  EXPECT_EQ(GetAccessibleName(bar), "Ready");

  ui_support::SetStatusBarText(bar, "Scanner Address Verification SUCCESSFUL");
  EXPECT_EQ(bar->GetStatusText(0), "Scanner Address Verification SUCCESSFUL");
  EXPECT_EQ(GetAccessibleName(bar), "Scanner Address Verification SUCCESSFUL");

  // Changes made behind the helper's back (menu help, SetStatusText) follow at idle time.
  frame->SetStatusText("Stopping Scan");
  EXPECT_TRUE(gui_test::DrainUntil([&] { return GetAccessibleName(bar) == "Stopping Scan"; }));
}

TEST_F(AccessibilityTest, StatusLineShowsAndNamesItsTextWithoutATextEvent) {
  auto* line = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  int textEvents = 0;
  line->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++textEvents; });
  for (const std::string text : {"Scanning...", "", "Done: 3 images"}) {
    ui_support::SetStatusLineText(line, text);
    EXPECT_EQ(line->GetValue().utf8_string(), text);
    EXPECT_EQ(GetAccessibleName(line), text);
  }
  EXPECT_EQ(textEvents, 0);
}

// What all three programs show a scanner's text through: bytes that are not UTF-8 show with
// U+FFFD in the status bar, a status line and their accessible names, never a blank; valid
// texts are shown as they are.
TEST_F(AccessibilityTest, TextsThatAreNotUtf8ShowWithReplacementCharacters) {
  wxStatusBar* bar = frame->CreateStatusBar();
  auto* line = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"Status:Bourrage d\xe9tect\xe9", "Status:Bourrage d\ufffdtect\ufffd"},
      {"\xff", "\ufffd"},
      {"Papierstau \u00fc\u20ac", "Papierstau \u00fc\u20ac"},
  };
  for (const auto& c : cases) {
    ui_support::SetStatusBarText(bar, c.bytes);
    EXPECT_EQ(bar->GetStatusText(0).utf8_string(), c.shown);
    EXPECT_EQ(GetAccessibleName(bar), c.shown);
    ui_support::SetStatusLineText(line, c.bytes);
    EXPECT_EQ(line->GetValue().utf8_string(), c.shown);
    EXPECT_EQ(GetAccessibleName(line), c.shown);
    EXPECT_EQ(ui_support::FromOutside(c.bytes).utf8_string(), c.shown);
  }
}

}  // namespace
