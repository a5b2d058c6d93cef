#pragma once
// Runs trevalon-scan's commands in-process against a simulator started for the test, with the
// engine's poll period shortened; and helpers to read what a run left on disk. Every --json
// document a test produces is checked against the installed JSON Schema when the test ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "durable_files/file_system_calls.h"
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

struct RunExtras {
  bool errIsTerminal = false;  // the in-place progress line is drawn on standard error
  int stopSignal = 0;          // a stop request already made when the command starts
  std::string standardInput{};  // what --settings - reads
  // Runs on a thread of its own while the command runs (to send stop requests).
  std::function<void(trevalon_scan::StopRequests&)> during{};
  // The file system calls of the pages and notes (a full or read-only disk).
  durable_files::FileSystemCalls fileCalls{};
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

  // The command line without the program name. With --json, standard output must hold
  // exactly one JSON document, which is returned parsed by Document().
  CliResult Run(const std::vector<std::string>& args, const RunExtras& extras = {});
  // Several command lines at once, each on a thread of its own, as separate processes would run.
  std::vector<CliResult> RunTogether(const std::vector<std::vector<std::string>>& lines);

  // `text` must be exactly one JSON document; it is kept for the schema check. Returns it parsed.
  Json Document(const std::string& text);

  // Names of the requests the simulator received, in order ("BeginSession", ...).
  std::vector<std::string> Operations() const;

  std::chrono::milliseconds stopDrainLimit_{30000};  // the engine's wait for a scanner that does not stop
  fs::path dir_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  std::vector<std::string> documents_;
};

bool HasJson(const std::vector<std::string>& args);
std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);
// Regular files of a folder, by name.
std::vector<std::string> FileNames(const fs::path& folder);
// Waits, checking every few milliseconds, until `condition` holds; false when `limit` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace trevalon_scan_test
