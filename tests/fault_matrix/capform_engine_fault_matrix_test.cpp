// Capform's scan engine against one fault at a time, for every request of a job and every
// kind of failure the simulator can stage. Whatever the fault, a job must end (one
// completion, every thread gone), show at most one pop-up, end the session it opened,
// delete from the scanner only images whose file holds what the scanner sent, leave no
// partial file, and never lose a scanned image without a pop-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capform/scan_engine.h"
#include "simulator/scanner_simulator.h"

namespace {

namespace fs = std::filesystem;

struct FaultCase {
  std::string request;
  int call;
  std::optional<long> image;
  std::string kind;
};

const sim::Json kStandInJson = sim::Json::object({{"Unexpected", true}});
constexpr const char* kStandInPage = "<html>OK</html>";
constexpr long kPages = 3;

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.kind << " on " << c.request << " call " << c.call;
  if (c.image) *os << " of image " << *c.image;
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  std::string name = info.param.request + "_call" + std::to_string(info.param.call) + "_";
  if (info.param.image) name += "image" + std::to_string(*info.param.image) + "_";
  for (char c : info.param.kind) name += c == '-' ? '_' : c;
  return name;
}

std::vector<FaultCase> AllCases() {
  const std::vector<std::string> kinds = {"http-error", "drop", "drop-mid-body", "not-json",
                                          "no-content", "json", "delay"};
  const std::vector<FaultCase> places = {
      {"BeginSession", 1, {}, ""},     {"SetConfiguration", 1, {}, ""}, {"StartScan", 1, {}, ""},
      {"GetStatus", 1, {}, ""},        {"GetStatus", 2, {}, ""},        {"GetImage", 1, 2, ""},
      {"GetImageMetadata", 1, 2, ""},  {"DeleteImage", 1, 2, ""},       {"EndSession", 1, {}, ""}};
  std::vector<FaultCase> cases;
  for (const auto& place : places) {
    for (const auto& kind : kinds) cases.push_back({place.request, place.call, place.image, kind});
  }
  return cases;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class EngineFaultMatrix : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("engine-fault-" + std::to_string(::getpid()) + "-" +
                                        CaseName({GetParam(), 0}));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    engine_.reset();
    EXPECT_TRUE(capform::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    sim_.reset();
    fs::remove_all(dir_);
  }

  // The body the client got for GetImage of `n`, when the fault answered in the scanner's stead.
  std::optional<std::string> StandInImage(long n) const {
    const FaultCase& c = GetParam();
    if (c.request != "GetImage" || !c.image || *c.image != n) return std::nullopt;
    if (c.kind == "not-json") return std::string(kStandInPage);
    if (c.kind == "no-content") return std::string();
    if (c.kind == "json") return kStandInJson.dump();
    return std::nullopt;
  }

  // Image files by number (metadata files are "json" and left out); the number is the
  // last "-" part of the name.
  std::map<long, std::vector<fs::path>> ImageFiles() const {
    std::map<long, std::vector<fs::path>> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const fs::path path = entry.path();
      if (path.extension() == ".json") continue;
      const std::string stem = path.stem().string();
      files[std::stol(stem.substr(stem.rfind('-') + 1))].push_back(path);
    }
    return files;
  }

  fs::path dir_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  std::shared_ptr<capform::ScanningApp> engine_;
};

TEST_P(EngineFaultMatrix, JobEndsCleanlyAndLosesNothingSilently) {
  const FaultCase& c = GetParam();
  sim::Fault fault;
  fault.request = c.request;
  fault.call = c.call;
  fault.imageNumber = c.image;
  fault.kind = c.kind;
  fault.json = kStandInJson;
  fault.delayMs = 300;  // well inside the request time-out
  sim::Scenario scenario;
  scenario.pages = kPages;
  scenario.interval = std::chrono::milliseconds(20);
  scenario.faults = {fault};
  sim_ = std::make_unique<sim::ScannerSimulator>(scenario);
  ASSERT_GT(sim_->Start(), 0);

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::vector<std::string>>> events;
  auto record = [&](const std::string& name, const std::vector<std::string>& data) {
    std::lock_guard<std::mutex> guard(lock);
    events.emplace_back(name, data);
    changed.notify_all();
  };
  engine_ = capform::ScanningApp::Create(sim_->Address(), dir_.string(), "image-%T-%d", record,
                                         {std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
  engine_->SetConfigSetting("DPI", 200);
  engine_->StartScanning(true);

  auto completions = [&] {
    size_t n = 0;
    for (const auto& e : events) n += e.first == scanner_api::EVENT_SCAN_COMPLETED;
    return n;
  };
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return completions() > 0; }))
        << "the job never ended";
  }
  ASSERT_TRUE(capform::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));

  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(completions(), 1u);
  EXPECT_EQ(events.back().first, scanner_api::EVENT_SCAN_COMPLETED);
  size_t popups = 0;
  for (const auto& e : events) popups += e.first == scanner_api::EVENT_POPUP_ERROR;
  EXPECT_LE(popups, 1u);

  // Every image file holds what the client was sent for that image, whole.
  const auto files = ImageFiles();
  for (const auto& [n, paths] : files) {
    ASSERT_EQ(paths.size(), 1u) << "image " << n;
    const std::string expected = StandInImage(n).value_or(sim_->ImageBytes(n));
    const std::string got = ReadFile(paths.front());
    EXPECT_TRUE(got == expected) << paths.front() << ": " << got.size() << " bytes, not the " << expected.size()
                                 << " bytes sent";
  }
  // Deleted from the scanner only after its file was written.
  for (const auto& request : sim_->RequestsFor("DeleteImage")) {
    const long n = std::stol(request.path.substr(request.path.rfind('/') + 1));
    EXPECT_TRUE(files.count(n)) << "image " << n << " deleted without a file";
  }
  // An image reply without any bytes holds no page: that page is not deleted from the scanner.
  if (c.request == "GetImage" && c.kind == "no-content" && c.image) {
    for (const auto& request : sim_->RequestsFor("DeleteImage")) {
      EXPECT_NE(std::stol(request.path.substr(request.path.rfind('/') + 1)), *c.image);
    }
  }
  // A scanned image without a file is reported.
  const long scanned = sim_->ScannedPageTotal();
  for (long n = 1; n <= scanned; ++n) {
    if (!files.count(n)) {
      EXPECT_EQ(popups, 1u) << "image " << n << " was not saved and nobody was told";
    }
  }

  // The session the job opened is ended, with one request, sent last.
  const auto requests = sim_->Requests();
  const auto ends = sim_->RequestsFor("EndSession");
  EXPECT_LE(ends.size(), 1u);
  if (!ends.empty()) {
    EXPECT_EQ(requests.back().operation, "EndSession");
  }
  const bool sessionOpenedUnseen = c.request == "BeginSession" && c.kind == "drop-mid-body";
  if (c.request != "EndSession" && !sessionOpenedUnseen) {
    EXPECT_FALSE(sim_->SessionOpen());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRequestEveryFault, EngineFaultMatrix, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
