#include "tests/trevalon_scan/cli_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "scan_engine/scan_engine.h"
#include "scanner_api/http_transport.h"
#include "trevalon_scan/run.h"

namespace trevalon_scan_test {

void CliTest::SetUp() {
  scanner_api::InitHttpOnce();
  dir_ = fs::temp_directory_path() / ("trevalon-scan-" + std::to_string(::getpid()) + "-" +
                                      testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void CliTest::TearDown() {
  EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  sim_.reset();
  fs::remove_all(dir_);
}

void CliTest::StartScanner(sim::Scenario scenario) {
  sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
  ASSERT_GT(sim_->Start(), 0);
}

std::string CliTest::AddressWithoutScanner() {
  sim::ScannerSimulator gone;
  const int port = gone.Start();
  gone.Stop();
  return "127.0.0.1:" + std::to_string(port);
}

CliResult CliTest::Run(const std::vector<std::string>& args, bool outIsTerminal, int stopSignal,
                       const std::function<void(trevalon_scan::StopRequests&)>& during) {
  std::ostringstream out, err;
  trevalon_scan::Console console{out, err, outIsTerminal};
  trevalon_scan::StopRequests stops;
  if (stopSignal) stops.Request(stopSignal);
  trevalon_scan::ScanRunOptions options;
  options.timing = scan_engine::EngineTiming{std::chrono::milliseconds(40), std::chrono::milliseconds(40)};
  options.refreshPeriod = std::chrono::milliseconds(20);
  CliResult result;
  std::thread beside;
  if (during) beside = std::thread([&] { during(stops); });
  result.exitCode = trevalon_scan::Run(args, console, stops, options);
  if (beside.joinable()) beside.join();
  EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<std::string> CliTest::Operations() const {
  std::vector<std::string> names;
  for (const auto& r : sim_->Requests()) names.push_back(r.operation);
  return names;
}

std::string ReadFile(const fs::path& path) {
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
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace trevalon_scan_test
