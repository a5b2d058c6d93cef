#pragma once
// "Run this on the UI thread, for this window, unless it is gone."
// A weak reference is checked when the call is queued and again when it runs.
#include <functional>
#include <future>
#include <memory>

#include <wx/window.h>

namespace ui_support {

class UiCallTarget {
 public:
  explicit UiCallTarget(wxWindow* window);
  ~UiCallTarget();  // calls Detach()
  UiCallTarget(const UiCallTarget&) = delete;
  UiCallTarget& operator=(const UiCallTarget&) = delete;
  // From now on calls are dropped and PostAndWait callers return false at once. A window
  // calls it first thing when closing, before it joins a worker that may be waiting.
  void Detach();
  // Queues fn for the UI thread; dropped when the window is gone (checked on both sides).
  void Post(std::function<void()> fn) const;
  // Runs fn on the UI thread and waits for it (a pop-up, say). Returns false when the
  // window was gone, or went away while waiting, and fn did not run. Called on the UI
  // thread itself it runs fn at once (no deadlock).
  bool PostAndWait(std::function<void()> fn) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ui_support
