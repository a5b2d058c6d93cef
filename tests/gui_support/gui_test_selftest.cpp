// The test support itself, on a throwaway window: dialogs answered as the test says,
// unexpected dialogs reported, queued work drained.
#include <atomic>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>
#include <wx/textdlg.h>

#include "tests/gui_support/gui_test.h"

namespace {

// A window whose button asks a yes/no question and remembers the answer.
class QuestionFrame : public wxFrame {
 public:
  // The button's handler shows a message box and stores what wxMessageBox returns, so the test
  // sees the hook's answer after wx has converted it.
  QuestionFrame() : wxFrame(nullptr, wxID_ANY, "Question") {
    button = new wxButton(this, wxID_ANY, "Ask");
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      answer = wxMessageBox("Delete all pages?", "Confirm", wxYES_NO | wxICON_QUESTION, this);
    });
  }
  void Click() {
    // Processing the event directly runs the handler, and with it the hook, before Click returns,
    // so no draining is needed.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }
  wxButton* button;
  int answer = 0;
};

TEST(GuiTestSupport, ClickedButtonShowsTheExpectedMessageBoxAndGetsTheAnswer) {
  struct Case { int answer; int result; };
  // The hook answers with button ids such as wxID_YES; wxMessageBox turns them into wxYES or wxNO.
  for (Case c : {Case{wxID_YES, wxYES}, Case{wxID_NO, wxNO}}) {
    auto* frame = new QuestionFrame;
    frame->Show();
    gui_test::ExpectMessageBox("Confirm", "Delete all pages?", c.answer);
    frame->Click();
    EXPECT_EQ(frame->answer, c.result);
    gui_test::VerifyDialogsSeen();
    // back() is used because the shown list is not cleared between iterations, so the second pass
    // finds two entries.
    EXPECT_EQ(gui_test::ShownDialogs().back(), "Confirm\nDelete all pages?");
    frame->Destroy();
  }
}

TEST(GuiTestSupport, UnexpectedOrMismatchedDialogFailsAndIsCancelled) {
  int result = 0;
  // The caption is wxMessageBox's second argument, so "Oops" is the title and "Surprise" the text.
  EXPECT_NONFATAL_FAILURE(result = wxMessageBox("Surprise", "Oops", wxOK | wxCANCEL),
                          "Unexpected dialog: title \"Oops\", text \"Surprise\"");
  EXPECT_EQ(result, wxCANCEL);

  // An expectation that does not match is left in place: the failure names it, and
  // VerifyDialogsSeen reports it afterwards.
  gui_test::ExpectMessageBox("Other", "Something else");
  EXPECT_NONFATAL_FAILURE(result = wxMessageBox("Surprise", "Oops", wxOK | wxCANCEL),
                          "expected: title \"Other\", text \"Something else\"");
  EXPECT_EQ(result, wxCANCEL);
  EXPECT_NONFATAL_FAILURE(gui_test::VerifyDialogsSeen(),
                          "Expected dialog never appeared: title \"Other\"");
}

TEST(GuiTestSupport, NumberEntryDialogReturnsTheNumberTheTestEntered) {
  gui_test::ExpectNumberEntry("Get Image", 42);
  // The arguments are message, prompt, caption, default, minimum and maximum; the expectation
  // matches the caption.
  EXPECT_EQ(wxGetNumberFromUser("", "Image Number", "Get Image", 1, 1, 1000), 42);

  gui_test::ExpectNumberEntry("Get Image", 7, wxID_CANCEL);
  // Answered with cancel, the call returns -1 whatever number act had set.
  EXPECT_EQ(wxGetNumberFromUser("", "Image Number", "Get Image", 1, 1, 1000), -1);
  gui_test::VerifyDialogsSeen();
}

TEST(GuiTestSupport, DirectoryAndFileDialogsReturnThePathTheTestChose) {
  std::string dir = testing::TempDir();
  // TempDir ends with a slash; without it the string compares equal to what GetPath returns.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  gui_test::ExpectPathDialog("", dir);
  wxDirDialog dirDialog(nullptr, "Choose a folder", "/");
  ASSERT_EQ(dirDialog.ShowModal(), wxID_OK);
  EXPECT_EQ(dirDialog.GetPath().utf8_string(), dir);

  // The save dialog comes from queued work, as pop-ups handed to the UI thread do.
  const std::string file = dir + "/scanner.log";
  gui_test::ExpectPathDialog("", file);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Log");
  std::string saved;
  // The dialog opens only when DrainUntil runs the queued work; inside it, SetDialogPath drains
  // again until the chooser has taken the path.
  frame->CallAfter([&] {
    wxFileDialog save(frame, "Save file as ...", dir, "x.log", "Log file (*.log)|*.log",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (save.ShowModal() == wxID_OK) saved = save.GetPath().utf8_string();
  });
  EXPECT_TRUE(gui_test::DrainUntil([&] { return !saved.empty(); }));
  EXPECT_EQ(saved, file);
  frame->Destroy();
  gui_test::VerifyDialogsSeen();
  ASSERT_EQ(gui_test::ShownDialogs().size(), 2u);
  // The second entry is the save dialog, recorded with its message as the title as well.
  EXPECT_EQ(gui_test::ShownDialogs()[1], "Save file as ...\nSave file as ...");
}

TEST(GuiTestSupport, DrainUntilRunsWorkQueuedFromAnotherThread) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Worker");
  std::atomic<bool> ran{false};
  // CallAfter is called from the worker thread, but the work runs on this thread, and only inside
  // DrainUntil.
  std::thread worker([&] { frame->CallAfter([&] { ran = true; }); });
  EXPECT_TRUE(gui_test::DrainUntil([&] { return ran.load(); }));
  worker.join();
  frame->Destroy();

  // A condition that never holds runs until the 50 ms deadline, and then the result is false.
  EXPECT_FALSE(gui_test::DrainUntil([] { return false; }, std::chrono::milliseconds(50)));
}

TEST(GuiTestSupport, WxAssertionBecomesATestFailure) {
  // The assert handler installed in main turns wxFAIL_MSG into a nonfatal test failure that
  // carries its message.
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("broken invariant"), "broken invariant");
}

TEST(GuiTestSupport, PrintToShowsTheText) {
  EXPECT_EQ(testing::PrintToString(wxString::FromUTF8("Grüße")), "\"Grüße\"");
}

}  // namespace
