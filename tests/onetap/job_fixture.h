/*
 * Wires a RunCommandsModel to a recording UI port and a scanner simulator, and gives tests helpers
 * to run a job and read back what happened. StartScanner must come first: it builds both sim_ and
 * panel_, which every other helper dereferences. It also hands over listener_, so a test sets
 * listener_ before calling it. After a job, Operations, CountOf, SavedFiles and NoteFiles turn the
 * simulator's request record and the output folder into sorted or ordered string lists for
 * comparison.
 */
#pragma once
// A run panel's logic wired to a recording window stand-in and an in-process scanner
// simulator on 127.0.0.1, with short waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "onetap/run_commands_model.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"
#include "tests/onetap/recording_launcher.h"
#include "tests/onetap/recording_ui_port.h"
#include "tests/onetap/temp_folder.h"

namespace onetap_test {

// Polls a condition until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  // The end time is fixed once. The condition is tested before the clock, so a condition already
  // true returns true even with a zero deadline. Once the deadline has passed, the next false
  // check returns false without another try.
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline onetap::JobTiming FastTiming() {
  using std::chrono::milliseconds;
  // Four waits are given in order, then two more by name; each is short, so jobs and retries
  // finish quickly under test.
  onetap::JobTiming timing{milliseconds(10), milliseconds(30), milliseconds(30), milliseconds(30)};
  timing.retryWait = milliseconds(10);
  timing.stopDrainLimit = milliseconds(500);
  return timing;
}

class JobFixture : public ::testing::Test {
 protected:
  // Runs once per suite, before any test sends a request.
  static void SetUpTestSuite() { scanner_api::InitHttpOnce(); }

  void StartScanner(sim::Scenario scenario, onetap::JobTiming timing = FastTiming()) {
    // The listener is attached only if set, so it must be assigned before this call to see the
    // first request.
    sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    if (listener_) sim_->SetRequestListener(listener_);
    // An ASSERT inside a helper returns only from the helper; the failure is still recorded as
    // fatal.
    ASSERT_GT(sim_->Start(), 0);
    // out_ is only named here, not created.
    out_ = folder_.path / "out";
    panel_ = std::make_shared<onetap::RunCommandsModel>((folder_.path / "Onetap.pkl").string(), timing);
    panel_->SetUiPort(ui_);
    panel_->OnScannerNameTxt(sim_->Address());
    panel_->OnDomainTxt("");
    // Every job saves into out_ unless a test changes the destination afterwards.
    panel_->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = out_.string(); });
  }

  void RunJob() {
    // Starts through the same call as the big button, then blocks for up to 30 seconds until the
    // worker ends.
    ASSERT_TRUE(panel_->OnStartTheMess());
    ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(30)));
  }

  // "Operation" or "Operation N" (image requests) per request received, in order.
  std::vector<std::string> Operations() const {
    std::vector<std::string> ops;
    for (const sim::RecordedRequest& r : sim_->Requests()) {
      std::string op = r.operation;
      // An image request whose path ends in /3 becomes "GetImage 3"; the number is taken after the
      // last slash.
      if (op == "GetImage" || op == "DeleteImage") op += " " + r.path.substr(r.path.rfind('/') + 1);
      ops.push_back(op);
    }
    return ops;
  }
  long CountOf(const std::string& op) const {
    // Rebuilds the whole list on each call, so it reflects requests up to this moment.
    auto ops = Operations();
    return std::count(ops.begin(), ops.end(), op);
  }

  // The files in the output folder but the session notes.
  std::vector<std::string> SavedFiles() const { return FilesIn(out_, false); }
  // The session notes there.
  std::vector<std::string> NoteFiles() const { return FilesIn(out_, true); }
  // With notes true, keeps only names starting with "trevalon-session-"; with false, keeps all
  // others, subfolders included. A missing folder leaves ec set and the loop empty, giving an
  // empty list. The result is sorted so it can be compared with literal lists.
  static std::vector<std::string> FilesIn(const std::filesystem::path& folder, bool notes) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("trevalon-session-") == notes) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Url(const std::string& path) const { return "http://" + sim_->Address() + path; }

  TempFolder folder_;
  std::filesystem::path out_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  sim::RequestListener listener_;  // given to the simulator that StartScanner starts
  // Created with the fixture, so a test can set ui_->answer or read pop-ups before or after
  // StartScanner hands it to the panel.
  std::shared_ptr<RecordingUiPort> ui_ = std::make_shared<RecordingUiPort>();
  RecordingLauncher launcher_;
  std::shared_ptr<onetap::RunCommandsModel> panel_;
};

}  // namespace onetap_test
