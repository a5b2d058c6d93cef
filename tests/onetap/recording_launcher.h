/*
 * Stands in for the platform launcher while an instance lives: construction registers it and
 * destruction clears the registration, so the instance must outlive every launch in its test. Both
 * launch calls append their argument vector to their own list under one mutex and answer with
 * whatever the setters last chose. The getters return copies, so a test can read them while a
 * job's thread keeps launching.
 */
#pragma once
// Replaces the system's program launcher for one test: records every argument vector and
// answers RunAndWait with a chosen exit status.
#include <mutex>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace onetap_test {

class RecordingLauncher : public platform::Launcher {
 public:
  explicit RecordingLauncher(int exitStatus = 0) : exitStatus_(exitStatus) { platform::SetLauncherForTests(this); }
  ~RecordingLauncher() override { platform::SetLauncherForTests(nullptr); }

  int RunAndWait(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    waited_.push_back(argv);
    return exitStatus_;
  }
  bool Start(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    started_.push_back(argv);
    return startSucceeds_;
  }
  void SetExitStatus(int status) { std::lock_guard lock(mutex_); exitStatus_ = status; }
  void SetStartSucceeds(bool ok) { std::lock_guard lock(mutex_); startSucceeds_ = ok; }
  // Empties both records only; the chosen exit status and start result stay as they were.
  void Clear() { std::lock_guard lock(mutex_); waited_.clear(); started_.clear(); }
  std::vector<std::vector<std::string>> Waited() const { std::lock_guard lock(mutex_); return waited_; }
  std::vector<std::vector<std::string>> Started() const { std::lock_guard lock(mutex_); return started_; }

 private:
  mutable std::mutex mutex_;
  int exitStatus_;
  bool startSucceeds_ = true;
  std::vector<std::vector<std::string>> waited_;
  std::vector<std::vector<std::string>> started_;
};

}  // namespace onetap_test
