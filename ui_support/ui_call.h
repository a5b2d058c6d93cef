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
  ~UiCallTarget();  // call from the window's destructor: later calls are dropped
  // Queues fn for the UI thread; dropped when the window is gone (checked on both sides).
  void Post(std::function<void()> fn) const;
  // Runs fn on the UI thread and waits for it (a pop-up, say). Returns false when the
  // window was gone and fn did not run. Must not be called on the UI thread.
  bool PostAndWait(std::function<void()> fn) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ui_support
