#pragma once
// One session of the simulated scanner: its configuration, its scans and its pages.
// Time only moves when Advance() is called; pages appear at their due times.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

using Clock = std::chrono::steady_clock;

enum class ScanState { InSession, Scanning, DoneScanning, Error };
std::string StateText(ScanState state);  // "In Session", "Scanning", "Done Scanning", "Error"

struct ScanPlan {
  int pages = 0;
  Clock::duration interval{};                      // page k is ready at start + k * interval
  std::optional<std::pair<int, int>> errorAfter;   // (k, errorNum)
  std::map<long, int> imageFailures;               // image number -> failing fetches
  int dpi = 0;                                     // the resolution the pages are scanned at
};

struct PageRecord {
  Clock::time_point scannedAt;
  bool deleted = false;
  int fetchFailuresLeft = 0;
  int dpi = 0;
  std::string metadata;  // made on first request, then served unchanged
};

class ScanSession {
 public:
  using Json = nlohmann::ordered_json;

  ScanSession(std::string id, std::string userName, Json defaults);

  const std::string& Id() const { return id_; }
  const std::string& UserName() const { return userName_; }

  // Scans every page whose time has come by `now`; ends the scan when it is due to end.
  void Advance(Clock::time_point now);
  void StartScan(Clock::time_point now, ScanPlan plan);
  // Ends page production; the state becomes "Done Scanning" if a scan was running. With
  // `runOn`, a running scan goes on that long first, as a feeder finishing its sheets.
  void StopScan(Clock::time_point now, Clock::duration runOn = Clock::duration::zero());

  ScanState State() const { return state_; }
  int ErrorNum() const { return errorNum_; }
  long Scanned() const { return scanned_; }
  long Stored() const;
  std::vector<long> StoredNumbers() const;
  PageRecord* Page(long number);  // nullptr when not scanned (yet)
  const PageRecord* Page(long number) const;

  Json& Configuration() { return configuration_; }
  const Json& Configuration() const { return configuration_; }

  // Time spent producing pages in this session, the running scan up to `now` included.
  Clock::duration ScanTime(Clock::time_point now) const;

 private:
  void FinishScan(Clock::time_point end, ScanState state, int errorNum);

  std::string id_;
  std::string userName_;
  Json configuration_;
  ScanState state_ = ScanState::InSession;
  int errorNum_ = 0;
  long scanned_ = 0;
  std::map<long, PageRecord> pages_;

  ScanPlan plan_;
  Clock::time_point scanStart_{};
  std::optional<Clock::time_point> stopAt_;  // a stop asked for, taking effect then
  int producedInScan_ = 0;
  Clock::duration finishedScanTime_{};
};

}  // namespace sim
