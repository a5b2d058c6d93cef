// main() of every GUI test binary: wxWidgets started without a main loop, wx asserts
// reported as test failures, windows left behind by a test destroyed before the next.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "tests/gui_support/gui_test.h"
#include "tests/gui_support/dialog_expectations.h"

void PrintTo(const wxString& s, std::ostream* os) { *os << '"' << s.utf8_string() << '"'; }

namespace {

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  // A test binary has no window to keep the program alive; never exit on our own.
  int OnExit() override { return 0; }
};

void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_string().c_str(), line)
      << "wx assertion failed in " << func.utf8_string() << ": " << cond.utf8_string()
      << (msg.empty() ? "" : " - ") << msg.utf8_string();
}

// Each test starts with no expectations and no leftover windows.
class GuiTestListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    gui_test::ResetDialogExpectations();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    for (wxWindow* w : wxTopLevelWindows) {
      if (!w->IsBeingDeleted()) w->Destroy();
    }
    gui_test::DrainPending();
    gui_test::ResetDialogExpectations();
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new GuiTestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "gui_test: wxWidgets could not start (is DISPLAY set?)\n");
    return 1;
  }
  wxSetAssertHandler(ReportAssert);
  // wx's log would pop up a modal box at idle time; test output belongs on stderr.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxTheApp->SetExitOnFrameDelete(false);
  // Without a running main loop CallAfter work is only dispatched while some loop is active.
  wxEventLoopBase* loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(loop);
  gui_test::InstallDialogHook();
  testing::UnitTest::GetInstance()->listeners().Append(new GuiTestListener);

  int rc = RUN_ALL_TESTS();

  gui_test::RemoveDialogHook();
  wxEventLoopBase::SetActive(nullptr);
  delete loop;
  wxEntryCleanup();
  return rc;
}
