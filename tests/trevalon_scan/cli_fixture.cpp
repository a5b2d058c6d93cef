/*
 * Gives each test a fresh temporary folder named after the process id and the test, an optional
 * scanner simulator, and in-process runs of trevalon_scan::Run whose console streams are strings
 * and whose engine timings are cut to tens of milliseconds. Run and RunTogether wait for every
 * engine thread after a command, then pass any --json output to Document, which parses it and
 * keeps the text. TearDown writes the kept texts to numbered files and runs the validator once
 * over all of them, failing the test with the validator's report if it does not exit 0. Free
 * helpers read and write files, list a folder and poll a condition.
 */
#include "tests/trevalon_scan/cli_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "scan_engine/scan_engine.h"
#include "scanner_api/http_transport.h"
#include "trevalon_scan/run.h"

// Declared here so posix_spawn can hand the validator this process's environment.
extern char** environ;

namespace trevalon_scan_test {

void CliTest::SetUp() {
  scanner_api::InitHttpOnce();
  // The process id and test name in the folder name keep test processes running at once, and tests
  // of one binary, apart.
  dir_ = fs::temp_directory_path() / ("trevalon-scan-" + std::to_string(::getpid()) + "-" +
                                      testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears anything a run with the same process id and test name left behind.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void CliTest::TearDown() {
  // Waits for the engine's threads before the simulator is destroyed, so none of them is still
  // sending it requests.
  EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  sim_.reset();
  if (!documents_.empty()) {
    // One run of the Debian-packaged validator for all the documents of this test.
    const fs::path folder = dir_ / "json-documents";
    fs::create_directories(folder);
    std::vector<std::string> argv = {DEBIAN_PYTHON3, TREVALON_SCAN_VALIDATOR, TREVALON_SCAN_SCHEMA};
    // Files 0.json, 1.json, … in the order the documents were kept; each path follows the schema
    // in argv, so one validator run checks them all.
    for (std::size_t i = 0; i < documents_.size(); ++i) {
      argv.push_back((folder / (std::to_string(i) + ".json")).string());
      WriteFile(argv.back(), documents_[i]);
    }
    std::vector<char*> args;
    // posix_spawn takes an array of char*, ended by nullptr, so the strings' non-const buffers are
    // used.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const fs::path report = dir_ / "validator.txt";
    // The open must come before the dup2 below: standard error then becomes a copy of the report
    // file, so both streams land in validator.txt.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, DEBIAN_PYTHON3, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    // status stays -1 when spawning failed; the check below then fails on rc alone.
    if (rc == 0) ::waitpid(pid, &status, 0);
    EXPECT_TRUE(rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "documents that do not validate against " << TREVALON_SCAN_SCHEMA << ":\n" << ReadFile(report);
  }
  fs::remove_all(dir_);
}

// Start returns the port; a failed ASSERT here leaves StartScanner only, not the calling test.
void CliTest::StartScanner(sim::Scenario scenario) {
  sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
  ASSERT_GT(sim_->Start(), 0);
}

// A simulator is started only to be given a free port, then stopped, so nothing listens on it
// afterwards.
std::string CliTest::AddressWithoutScanner() {
  sim::ScannerSimulator gone;
  const int port = gone.Start();
  gone.Stop();
  return "127.0.0.1:" + std::to_string(port);
}

namespace {

CliResult RunCommand(const std::vector<std::string>& args, const RunExtras& extras,
                     std::chrono::milliseconds stopDrainLimit) {
  std::istringstream in(extras.standardInput);
  std::ostringstream out, err;
  trevalon_scan::Console console{in, out, err, extras.errIsTerminal};
  trevalon_scan::StopRequests stops;
  if (extras.stopSignal) stops.Request(extras.stopSignal);
  trevalon_scan::ScanRunOptions options;
  options.timing = scan_engine::EngineTiming{std::chrono::milliseconds(40), std::chrono::milliseconds(40)};
  options.timing.stopDrainLimit = stopDrainLimit;
  options.refreshPeriod = std::chrono::milliseconds(20);
  // After a second stop the command returns at once, while the engine's threads still run.
  options.endAtOnceWait = std::chrono::milliseconds(100);
  options.fileCalls = extras.fileCalls;
  CliResult result;
  std::thread beside;
  // The lambda captures by reference; the join after Run keeps stops and extras alive until it
  // returns, and blocks until `during` itself ends.
  if (extras.during) beside = std::thread([&] { extras.during(stops); });
  result.exitCode = trevalon_scan::Run(args, console, stops, options);
  if (beside.joinable()) beside.join();
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace

CliResult CliTest::Run(const std::vector<std::string>& args, const RunExtras& extras) {
  // Waits for the engine threads before documenting, so one command's threads do not run into the
  // next.
  CliResult result = RunCommand(args, extras, stopDrainLimit_);
  EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  if (HasJson(args)) Document(result.out);
  return result;
}

std::vector<CliResult> CliTest::RunTogether(const std::vector<std::vector<std::string>>& lines) {
  // Sized up front so each thread writes only its own slot and the vector never reallocates while
  // threads run.
  std::vector<CliResult> results(lines.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    runs.emplace_back([&, i] { results[i] = RunCommand(lines[i], {}, stopDrainLimit_); });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  // Documents are kept after every thread has joined, in the order of the command lines rather
  // than the order they finished.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (HasJson(lines[i])) Document(results[i].out);
  }
  return results;
}

Json CliTest::Document(const std::string& text) {
  Json document;
  // On a parse failure the text is not kept, so TearDown never validates it, and a null Json is
  // returned.
  if (!scanner_api::TryParseJson(text, document)) {
    ADD_FAILURE() << "not exactly one JSON document:\n" << text;
    return Json();
  }
  documents_.push_back(text);
  return document;
}

std::vector<std::string> CliTest::Operations() const {
  std::vector<std::string> names;
  // Needs StartScanner to have run.
  for (const auto& r : sim_->Requests()) names.push_back(r.operation);
  return names;
}

bool HasJson(const std::vector<std::string>& args) {
  // Only the exact argument "--json" counts.
  return std::find(args.begin(), args.end(), "--json") != args.end();
}

std::string ReadFile(const fs::path& path) {
  // A missing or unreadable file yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code overload a missing folder gives an empty list instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // Sorted so the result does not depend on the order the directory lists its entries.
  std::sort(names.begin(), names.end());
  return names;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is checked before the clock, so it is tried at least once even with a zero
  // limit; with 20 ms it is tried about every 5 ms until then.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace trevalon_scan_test
