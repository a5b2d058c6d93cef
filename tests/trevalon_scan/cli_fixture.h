#pragma once
// Runs trevalon-scan's commands in-process against a simulator started for the test, with the
// engine's poll period shortened; and helpers to read what a run left on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scanner_api/json_text.h"
#include "simulator/scanner_simulator.h"
#include "trevalon_scan/stop_requests.h"

namespace trevalon_scan_test {

namespace fs = std::filesystem;
using scanner_api::Json;

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CliTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the simulator; the address is then sim_->Address().
  void StartScanner(sim::Scenario scenario = {});
  std::string Address() const { return sim_->Address(); }
  // An address where nothing listens (a port just freed).
  static std::string AddressWithoutScanner();

  // The command line without the program name. `stopSignal`: a stop request already made
  // when the command starts (as if Ctrl+C had come while it checked its settings).
  // `during` runs on a thread of its own while the command runs (to send stop requests).
  CliResult Run(const std::vector<std::string>& args, bool outIsTerminal = false, int stopSignal = 0,
                const std::function<void(trevalon_scan::StopRequests&)>& during = nullptr);

  // Names of the requests the simulator received, in order ("BeginSession", ...).
  std::vector<std::string> Operations() const;

  fs::path dir_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
};

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);
// Regular files of a folder, by name.
std::vector<std::string> FileNames(const fs::path& folder);
// Waits, checking every few milliseconds, until `condition` holds; false when `limit` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace trevalon_scan_test
