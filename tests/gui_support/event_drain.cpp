// Without a main loop, queued events, CallAfter work and idle processing (deferred deletes)
// only happen when a test drains them.
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "tests/gui_support/gui_test.h"

namespace gui_test {
namespace {

void OneRound() {
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

}  // namespace

bool DrainUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    OneRound();
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return cond();
    // Lets the programs' worker threads run between rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void DrainPending() {
  for (int i = 0; i < 5; ++i) OneRound();
}

}  // namespace gui_test
