// Modal dialogs never show in a test: the hook matches each one against the test's queue of
// expectations and answers it at once, so nothing blocks.
#include <deque>
#include <mutex>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "tests/gui_support/gui_test.h"
#include "tests/gui_support/dialog_expectations.h"

namespace gui_test {
namespace {

// Every function in this file takes this lock before touching the expectation queue or the list of
// shown dialogs.
std::mutex mutex;
// Expectations in the order the test queued them; only the front one is ever compared with a
// dialog.
std::deque<ExpectedDialog> expected;
std::vector<std::string> shown;

std::string TextOf(wxDialog* dialog) {
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) return box->GetMessage().utf8_string();
  if (auto* dir = dynamic_cast<wxDirDialogBase*>(dialog)) return dir->GetMessage().utf8_string();
  if (auto* file = dynamic_cast<wxFileDialogBase*>(dialog)) return file->GetMessage().utf8_string();
  return {};
}

// A message box gives its caption; a dialog with an empty title falls back to its message, so a
// chooser with the message "Save file as ..." is recorded with that as its title too.
std::string TitleOf(wxDialog* dialog) {
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) return box->GetCaption().utf8_string();
  // GTK's native choosers take their message as the window title.
  if (dialog->GetTitle().empty()) return TextOf(dialog);
  return dialog->GetTitle().utf8_string();
}


// An empty field matches anything, so an expectation with both fields empty accepts whichever
// dialog comes next.
bool Matches(const ExpectedDialog& e, const std::string& title, const std::string& text) {
  return (e.title.empty() || e.title == title) && (e.text.empty() || e.text == text);
}

class AnsweringHook : public wxModalDialogHook {
 public:
  // Every dialog is recorded first, expected or not. On a mismatch the front expectation stays
  // queued, so VerifyDialogsSeen still reports it. Returning anything other than wxID_NONE keeps
  // wx from showing the dialog.
  int Enter(wxDialog* dialog) override {
    const std::string title = TitleOf(dialog);
    const std::string text = TextOf(dialog);
    ExpectedDialog e;
    {
      std::lock_guard lock(mutex);
      shown.push_back(title + "\n" + text);
      if (expected.empty() || !Matches(expected.front(), title, text)) {
        std::string wanted = expected.empty()
            ? std::string("none")
            : "title \"" + expected.front().title + "\", text \"" + expected.front().text + "\"";
        ADD_FAILURE() << "Unexpected dialog: title \"" << title << "\", text \"" << text
                      << "\" (expected: " << wanted << "); answered with cancel";
        return wxID_CANCEL;
      }
      // The expectation is taken out under the lock, but act runs after the lock is released,
      // because act may drain events (as SetDialogPath does) and reach this hook again.
      e = std::move(expected.front());
      expected.pop_front();
    }
    if (e.act) e.act(dialog);
    return e.answer;
  }
};

AnsweringHook* hook = nullptr;

}  // namespace

void InstallDialogHook() {
  if (!hook) {
    hook = new AnsweringHook;
    hook->Register();
  }
}

void RemoveDialogHook() {
  delete hook;  // unregisters itself
  hook = nullptr;
}

void ResetDialogExpectations() {
  // Verifying first reports the expectations the last test left unmet, and it also empties the
  // queue.
  VerifyDialogsSeen();
  ClearShownDialogs();
}

void ExpectDialog(ExpectedDialog e) {
  std::lock_guard lock(mutex);
  expected.push_back(std::move(e));
}

void VerifyDialogsSeen() {
  std::deque<ExpectedDialog> left;
  {
    std::lock_guard lock(mutex);
    // The swap empties the queue under the lock; the failures are then reported without holding
    // it.
    left.swap(expected);
  }
  for (const auto& e : left) {
    ADD_FAILURE() << "Expected dialog never appeared: title \"" << e.title << "\", text \""
                  << e.text << "\"";
  }
}

std::vector<std::string> ShownDialogs() {
  std::lock_guard lock(mutex);
  return shown;
}

void ClearShownDialogs() {
  std::lock_guard lock(mutex);
  shown.clear();
}

}  // namespace gui_test
