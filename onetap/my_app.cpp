#include "onetap/my_app.h"

#include <chrono>

#include "onetap/my_frame.h"
#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "scanner_api/http_transport.h"

namespace onetap {

// The window has waited for the job's own stop before it went; a job still running then (the
// window closed twice, or the stop took longer than it can) gets a moment more, then the process
// ends and the session's note is left for the next start.
constexpr std::chrono::seconds JOB_END_WAIT{2};

bool MyApp::OnInit() {
  scanner_api::InitHttpOnce();
  auto* frame = new MyFrame(FRAME_TITLE);
  model_ = frame->nb->runCommandsPanel->Model();
  frame->Show(true);
  SetTopWindow(frame);
  frame->CallAfter([frame] { frame->OfferInterruptedScans(); });
  return true;
}

int MyApp::OnExit() {
  if (model_ && !model_->WaitForJobEnd(JOB_END_WAIT)) model_->AbandonJob();
  model_.reset();
  return wxApp::OnExit();
}

}  // namespace onetap
