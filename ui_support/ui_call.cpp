#include "ui_support/ui_call.h"

#include <condition_variable>
#include <mutex>

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace ui_support {

// Shared by the target and every queued call, so a call that outlives the target finds
// out that it must not run.
struct UiCallTarget::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool attached = true;
  wxWeakRef<wxWindow> window;  // read on the UI thread only

  bool Attached() {
    std::lock_guard lock(mutex);
    return attached;
  }
  // UI thread: the window still exists and is not on its way out (Destroy() of its frame
  // only schedules the delete).
  bool MayRun() {
    if (!Attached() || !window || window->IsBeingDeleted()) return false;
    wxWindow* top = wxGetTopLevelParent(window);
    return !(wxTheApp && top && wxTheApp->IsScheduledForDestruction(top));
  }
};

UiCallTarget::UiCallTarget(wxWindow* window) : state_(std::make_shared<State>()) {
  state_->window = window;
}

UiCallTarget::~UiCallTarget() { Detach(); }

void UiCallTarget::Detach() {
  {
    std::lock_guard lock(state_->mutex);
    state_->attached = false;
  }
  state_->changed.notify_all();
}

void UiCallTarget::Post(std::function<void()> fn) const {
  if (!state_->Attached() || !wxTheApp) return;
  wxTheApp->CallAfter([state = state_, fn = std::move(fn)] {
    if (state->MayRun()) fn();
  });
}

bool UiCallTarget::PostAndWait(std::function<void()> fn) const {
  // A local copy: the target may be destroyed while this thread waits.
  const std::shared_ptr<State> state = state_;
  if (wxThread::IsMain()) {
    if (!state->MayRun()) return false;
    fn();
    return true;
  }
  if (!state->Attached() || !wxTheApp) return false;

  struct Outcome {
    bool done = false;
    bool ran = false;
  };
  auto outcome = std::make_shared<Outcome>();
  wxTheApp->CallAfter([state, outcome, fn = std::move(fn)] {
    const bool run = state->MayRun();
    if (run) fn();
    {
      std::lock_guard lock(state->mutex);
      outcome->done = true;
      outcome->ran = run;
    }
    state->changed.notify_all();
  });
  std::unique_lock lock(state->mutex);
  // Detach releases the wait: a closing window may be about to join this thread.
  state->changed.wait(lock, [&] { return outcome->done || !state->attached; });
  return outcome->done && outcome->ran;
}

}  // namespace ui_support
