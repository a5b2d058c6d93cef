/*
 * Accessible names for wx windows are set and read through the GTK widget's ATK object, and every
 * name is passed through TextFromOutside before ATK sees it. The status bar and status line
 * setters write the visible text through FromOutside and the name through NameIfChanged, which
 * compares with the read-back name so an unchanged name is not set again. MirrorStatusBarText
 * names field 0 now and again at each idle event.
 */
#include "ui_support/accessibility.h"

#include <gtk/gtk.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "scanner_api/outside_text.h"
#include "ui_support/outside_wx_text.h"

namespace ui_support {
namespace {

void NameWidget(GtkWidget* widget, const std::string& name) {
  if (!widget) return;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
    atk_object_set_name(accessible, scanner_api::TextFromOutside(name).c_str());  // ATK takes UTF-8 only
  }
}

// Only a changed name is announced: idle-time mirroring must not chatter.
void NameIfChanged(wxWindow* window, const std::string& name) {
  if (GetAccessibleName(window) != name) SetAccessibleName(window, name);
}

}  // namespace

void SetAccessibleName(wxWindow* window, const std::string& name) {
  if (!window) return;
  GtkWidget* outer = static_cast<GtkWidget*>(window->GetHandle());
  NameWidget(outer, name);
  // Some controls take focus in an inner widget (a text view inside its scroller);
  // a screen reader announces that one.
  GtkWidget* inner = window->GetConnectWidget();
  // The inner widget is named only when it is neither the outer handle nor m_wxwindow, so one
  // widget is not named twice.
  if (inner && inner != outer && inner != window->m_wxwindow) NameWidget(inner, name);
}

std::string GetAccessibleName(wxWindow* window) {
  if (!window || !window->GetHandle()) return {};
  AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(window->GetHandle()));
  const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
  // A missing ATK object or a missing name reads back as an empty string.
  return name ? name : "";
}

void MirrorStatusBarText(wxStatusBar* statusBar) {
  if (!statusBar) return;
  NameIfChanged(statusBar, statusBar->GetStatusText(0).utf8_string());
  statusBar->Bind(wxEVT_IDLE, [statusBar](wxIdleEvent& event) {
    NameIfChanged(statusBar, statusBar->GetStatusText(0).utf8_string());
    // Skip lets any other idle handlers still run.
    event.Skip();
  });
}

void SetStatusBarText(wxStatusBar* statusBar, const std::string& text) {
  if (!statusBar) return;
  statusBar->SetStatusText(FromOutside(text), 0);
  NameIfChanged(statusBar, scanner_api::TextFromOutside(text));
}

void SetStatusLineText(wxTextCtrl* line, const std::string& text) {
  if (!line) return;
  line->ChangeValue(FromOutside(text));
  NameIfChanged(line, scanner_api::TextFromOutside(text));
}

}  // namespace ui_support
