#pragma once
// The simulated scanner behind the HTTP layer: sessions, configuration, scans, pages,
// meters, status and log. Every operation takes the operation name the request was
// routed to and returns the reply the device sends. Thread-safe.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "simulator/configuration_checker.h"
#include "simulator/reply.h"
#include "simulator/scan_session.h"
#include "simulator/scanner_simulator.h"

namespace sim {

class ScannerDevice {
 public:
  explicit ScannerDevice(const Scenario& scenario);

  Reply Serve(const std::string& operation, std::optional<long> imageNumber, const std::string& rawQuery,
              const std::string& body);

  // Inspection; the ones that read pages bring the scans up to now first.
  bool SessionOpen() const;
  int OpenSessionCount() const;
  std::vector<long> StoredImageNumbers();
  std::string ImageBytes(long imageNumber);
  std::string MetadataText(long imageNumber);
  Json LastConfiguration() const;
  long ScannedPageTotal();
  std::chrono::milliseconds ScanTime();

  // Accounting: every page and session since start, and the faults that touched them.
  // `name` is injected into a request that carries `rawQuery` (and, for image requests, the number).
  void NoteFault(const std::string& rawQuery, std::optional<long> imageNumber, const std::string& name);
  std::vector<PageLedgerEntry> PageLedger() const;
  std::vector<SessionLedgerEntry> SessionLedger();

 private:
  struct Lookup {
    ScanSession* session = nullptr;
    std::optional<Reply> error;
  };

  Reply Dispatch(const std::string& operation, std::optional<long> imageNumber, const std::string& rawQuery,
                 const std::string& body);
  Reply ScannerInfo();
  Reply Capabilities(const std::string& rawQuery);
  Reply Meters();
  Reply ScannerLog();
  Reply BeginSession(const std::string& body);
  Reply SessionDocument(ScanSession& s);
  Reply SetConfiguration(ScanSession& s, const std::string& body);
  Reply StartScan(ScanSession& s);
  Reply StopScan(ScanSession& s);
  Reply Status(ScanSession& s);
  Reply Image(ScanSession& s, long n);
  Reply Metadata(ScanSession& s, long n);
  Reply DeleteImage(ScanSession& s, long n);
  Reply EndSession(ScanSession& s);

  // All of these run with mutex_ held.
  void AdvanceAll(Clock::time_point now);
  Lookup FindSession(const std::string& rawQuery) const;
  std::optional<Reply> CheckImage(ScanSession& s, long n) const;
  Json StatusObject(const ScanSession& s) const;
  int PercentAvailable() const;
  std::string ScannerState() const;
  std::string NewSessionId();
  std::string BuildMetadata(const ScanSession& s, long n, const PageRecord& page) const;
  // Page n as scanned at `dpi` (which only text pages depend on).
  std::shared_ptr<const ImageLayout> PageImage(long n, int dpi) const;
  std::optional<std::string> ImageContentType(long n) const;
  void Log(const std::string& line);
  // Enters the pages `s` has scanned since it was last looked at.
  void LedgerNewPages(const ScanSession& s);
  SessionLedgerEntry* LedgerSession(const std::string& id);
  PageLedgerEntry* LedgerPage(const std::string& id, long number);

  mutable std::mutex mutex_;
  const Scenario scenario_;
  const Json capabilities_;
  const ConfigurationChecker checker_;
  const Clock::time_point bootTime_;

  std::map<std::string, std::unique_ptr<ScanSession>> sessions_;
  std::set<std::string> endedSessions_;
  std::string lastSessionId_;
  Json lastConfiguration_ = Json::object();
  long endedScanned_ = 0;
  Clock::duration endedScanTime_{};
  long scansStarted_ = 0;
  long sessionsOpened_ = 0;
  long errorsSeen_ = 0;
  std::deque<std::string> log_;
  std::vector<PageLedgerEntry> pageLedger_;
  std::map<std::pair<std::string, long>, size_t> pageIndex_;
  std::vector<SessionLedgerEntry> sessionLedger_;
  std::map<std::string, size_t> sessionIndex_;
  std::mt19937_64 random_;
};

}  // namespace sim
