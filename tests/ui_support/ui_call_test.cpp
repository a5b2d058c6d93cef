// Calls handed to the UI thread for a window: run while it lives, dropped once it is gone,
// and a waiting worker released when the window goes away.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/thread.h>

#include "tests/gui_support/gui_test.h"
#include "ui_support/ui_call.h"

namespace {

using ui_support::UiCallTarget;

struct TargetFrame : wxFrame {
  TargetFrame() : wxFrame(nullptr, wxID_ANY, "Target") {}
  UiCallTarget target{this};
};

TEST(UiCallTarget, PostFromWorkerRunsOnTheUiThread) {
  auto* frame = new TargetFrame;
  std::atomic<int> runs{0};
  std::atomic<bool> onMain{false};
  std::thread worker([&] {
    frame->target.Post([&] {
      onMain = wxThread::IsMain();
      ++runs;
    });
  });
  worker.join();
  EXPECT_TRUE(gui_test::DrainUntil([&] { return runs == 1; }));
  EXPECT_TRUE(onMain);
  frame->Destroy();
}

TEST(UiCallTarget, CallsForAGoneWindowAreDropped) {
  struct Case { const char* name; std::function<void(TargetFrame*)> goAway; };
  const Case cases[] = {
      {"queued, then window deleted", [](TargetFrame* f) { delete f; }},
      {"queued, then window destroyed (deferred delete pending)", [](TargetFrame* f) { f->Destroy(); }},
      {"queued, then target detached", [](TargetFrame* f) { f->target.Detach(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* frame = new TargetFrame;
    bool ran = false;
    frame->target.Post([&] { ran = true; });
    c.goAway(frame);
    gui_test::DrainPending();
    EXPECT_FALSE(ran);
  }

  auto* frame = new TargetFrame;
  frame->target.Detach();
  bool ran = false;
  frame->target.Post([&] { ran = true; });
  gui_test::DrainPending();
  EXPECT_FALSE(ran) << "queued after detaching";
  delete frame;
}

TEST(UiCallTarget, PostAndWaitRunsTheCallAndReportsIt) {
  auto* frame = new TargetFrame;
  std::atomic<bool> done{false};
  bool result = false, onMain = false;
  std::thread worker([&] {
    result = frame->target.PostAndWait([&] { onMain = wxThread::IsMain(); });
    done = true;
  });
  EXPECT_TRUE(gui_test::DrainUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(onMain);

  // On the UI thread itself it cannot wait for the UI thread: it runs at once.
  bool ranInline = false;
  EXPECT_TRUE(frame->target.PostAndWait([&] { ranInline = true; }));
  EXPECT_TRUE(ranInline);
  delete frame;
}

TEST(UiCallTarget, WaitingWorkerIsReleasedWhenTheWindowGoesAway) {
  auto* frame = new TargetFrame;
  std::atomic<bool> waiting{false};
  bool result = true, ran = false;
  std::thread worker([&] {
    waiting = true;
    result = frame->target.PostAndWait([&] { ran = true; });
  });
  // Once its call is queued the worker is inside PostAndWait (events are not processed here).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(waiting && wxTheApp->HasPendingEvents()) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(wxTheApp->HasPendingEvents());
  // The window closes without processing events and joins its worker, as at shutdown:
  // this must not deadlock.
  delete frame;
  worker.join();
  EXPECT_FALSE(result);
  gui_test::DrainPending();
  EXPECT_FALSE(ran);

  // Already gone before the call: false at once.
  auto* gone = new TargetFrame;
  gone->target.Detach();
  std::thread late([&] { result = gone->target.PostAndWait([&] { ran = true; }); });
  late.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
  delete gone;
}

}  // namespace
