#include "onetap/my_app.h"

#include <chrono>

#include "onetap/my_frame.h"
#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "scanner_api/http_transport.h"

namespace onetap {

// How long a job that outlives its window may take to stop and end its session.
constexpr std::chrono::seconds JOB_END_WAIT{15};

bool MyApp::OnInit() {
  scanner_api::InitHttpOnce();
  auto* frame = new MyFrame(FRAME_TITLE);
  model_ = frame->nb->runCommandsPanel->Model();
  frame->Show(true);
  SetTopWindow(frame);
  return true;
}

int MyApp::OnExit() {
  if (model_ && !model_->WaitForJobEnd(JOB_END_WAIT)) model_->AbandonJob();
  model_.reset();
  return wxApp::OnExit();
}

}  // namespace onetap
