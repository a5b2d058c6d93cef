#pragma once
// Support for GUI tests: wxWidgets started without a main loop (the library's main()
// does it), modal dialogs intercepted, queued work drained until a condition holds.
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <ostream>

#include <wx/defs.h>
#include <wx/string.h>

class wxDialog;

void PrintTo(const wxString& s, std::ostream* os);

namespace gui_test {

// What a test expects the next modal dialog to be, and how to answer it.
struct ExpectedDialog {
  std::string title;          // exact title; empty: any
  std::string text;           // exact message text; empty: any
  int answer = wxID_OK;       // the button pressed (returned from ShowModal)
  // Optional: act on the dialog before it is answered (fill a number, pick a path ...).
  std::function<void(wxDialog*)> act;
};

// Queue an expectation; dialogs are matched in order. A modal dialog nobody expected
// fails the test and is answered with wxID_CANCEL so nothing blocks.
void ExpectDialog(ExpectedDialog expected);
inline void ExpectMessageBox(const std::string& title, const std::string& text, int answer = wxID_OK) {
  ExpectDialog({title, text, answer, nullptr});
}
// Answers for ExpectedDialog::act: the number a wxNumberEntryDialog returns from GetValue(),
// the path a wxDirDialog or wxFileDialog returns from GetPath().
void SetNumberEntryValue(wxDialog* dialog, long value);
void SetDialogPath(wxDialog* dialog, const std::string& path);
inline void ExpectNumberEntry(const std::string& title, long value, int answer = wxID_OK) {
  ExpectDialog({title, "", answer, [value](wxDialog* d) { SetNumberEntryValue(d, value); }});
}
inline void ExpectPathDialog(const std::string& title, const std::string& path, int answer = wxID_OK) {
  ExpectDialog({title, "", answer, [path](wxDialog* d) { SetDialogPath(d, path); }});
}
// Fails the test when expected dialogs never appeared; clears the queue.
// (Also done after every test, so a forgotten call still reports.)
void VerifyDialogsSeen();
// Dialogs shown so far: "title\ntext" per dialog (for asserting what appeared).
std::vector<std::string> ShownDialogs();
void ClearShownDialogs();

// Processes pending events and queued CallAfter work until cond() holds or the deadline
// passes; returns cond()'s last value.
bool DrainUntil(const std::function<bool()>& cond,
                std::chrono::milliseconds deadline = std::chrono::seconds(15));
// Processes whatever is pending now (a few rounds), without waiting for anything else.
void DrainPending();

}  // namespace gui_test
