#include "capform/log_text_ctrl.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace capform {

LogTextCtrl::LogTextCtrl(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL) {}

#ifdef __WXGTK__

namespace {

GtkTextView* View(wxTextCtrl* control) { return GTK_TEXT_VIEW(control->GetConnectWidget()); }

}  // namespace

LogTextCtrl::~LogTextCtrl() {
  // wxTextCtrl's own destructor thaws with its own kind of thaw: ours must undo ours first.
  while (IsFrozen()) Thaw();
}

void LogTextCtrl::HoldLayout(bool hold) {
  if (hold == held_) return;
  held_ = hold;
  if (hold) {
    // A view still waiting to be put back keeps the place it had before.
    if (!topLine_) {
      GtkTextView* view = View(this);
      GdkRectangle seen;
      gtk_text_view_get_visible_rect(view, &seen);
      GtkTextIter top;
      gtk_text_view_get_line_at_y(view, &top, seen.y, nullptr);
      topLine_ = gtk_text_buffer_create_mark(gtk_text_view_get_buffer(view), nullptr, &top, TRUE);
      charsWhenHeld_ = gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(view));
    }
    Freeze();
  } else {
    Thaw();
    // A scroll asked for now is lost while the view lays the text out again: once it is done.
    if (!restorePending_) {
      restorePending_ = true;
      CallAfter(&LogTextCtrl::RestoreView);
    }
  }
}

void LogTextCtrl::RestoreView() {
  restorePending_ = false;
  if (held_ || !topLine_) return;
  GtkTextView* view = View(this);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  if (gtk_text_buffer_get_char_count(buffer) != charsWhenHeld_) {
    // As an append does when the view is shown.
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_move_mark(buffer, topLine_, &end);
    gtk_text_view_scroll_to_mark(view, topLine_, 0.0, TRUE, 0.0, 1.0);
  } else {
    gtk_text_view_scroll_to_mark(view, topLine_, 0.0, TRUE, 0.0, 0.0);
  }
  gtk_text_buffer_delete_mark(buffer, topLine_);
  topLine_ = nullptr;
}

void LogTextCtrl::DoFreeze() {
  detached_ = held_;
  if (detached_) {
    wxTextCtrl::DoFreeze();  // takes the text away from the view
  } else {
    GTKFreezeWidget(GetConnectWidget());
  }
}

void LogTextCtrl::DoThaw() {
  if (detached_) {
    wxTextCtrl::DoThaw();
  } else {
    GTKThawWidget(GetConnectWidget());
  }
  detached_ = false;
}

#else

LogTextCtrl::~LogTextCtrl() = default;

void LogTextCtrl::HoldLayout(bool) {}

#endif

}  // namespace capform
