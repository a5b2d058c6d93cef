/*
 * Runs one session's scans as a small state machine driven by the clock. StartScan resets the
 * per-scan counters and enters Scanning. Advance, given the current time, turns elapsed time into
 * numbered page records and ends the scan at its page limit, at its planned error, or at a pending
 * stop. StopScan either ends the scan at once or sets that pending stop, and FinishScan adds each
 * scan's length to the session's total scan time.
 */
#include "simulator/scan_session.h"

#include <algorithm>

namespace sim {

std::string StateText(ScanState state) {
  switch (state) {
    case ScanState::InSession: return "In Session";
    case ScanState::Scanning: return "Scanning";
    case ScanState::DoneScanning: return "Done Scanning";
    case ScanState::Error: return "Error";
  }
  // Reached only for a value outside the enumerators.
  return "Error";
}

ScanSession::ScanSession(std::string id, std::string userName, Json defaults)
    : id_(std::move(id)), userName_(std::move(userName)), configuration_(std::move(defaults)) {
  if (!configuration_.is_object()) configuration_ = Json::object();
}

void ScanSession::Advance(Clock::time_point now) {
  if (state_ != ScanState::Scanning) return;
  // The limit is the plan's page count unless a planned error comes at or before it; then the scan
  // stops in Error after that many pages. An error planned past the page count never happens.
  int limit = std::max(plan_.pages, 0);
  bool endsInError = false;
  if (plan_.errorAfter && plan_.errorAfter->first <= limit) {
    limit = std::max(plan_.errorAfter->first, 0);
    endsInError = true;
  }
  const bool stopDue = stopAt_ && now >= *stopAt_;
  // Time past a due stop is not counted, so pages are produced only up to the stop time.
  if (stopDue) now = *stopAt_;
  long due = limit;
  if (plan_.interval > Clock::duration::zero()) {
    const auto elapsed = now - scanStart_;
    // For example, an interval of 2 s, 5 s elapsed and a limit of 10 make 2 pages due. With a zero
    // interval, every page up to the limit is due at once.
    due = std::min<long>(limit, elapsed / plan_.interval);
  }
  while (producedInScan_ < due) {
    ++producedInScan_;
    ++scanned_;
    PageRecord page;
    // Page numbers continue across the session's scans through scanned_, while the due time counts
    // from this scan's start.
    page.scannedAt = scanStart_ + producedInScan_ * plan_.interval;
    page.dpi = plan_.dpi;
    auto failures = plan_.imageFailures.find(scanned_);
    if (failures != plan_.imageFailures.end()) page.fetchFailuresLeft = failures->second;
    pages_[scanned_] = std::move(page);
  }
  if (producedInScan_ >= limit) {
    // The end time is the last page's due time, not now, so idle time after the last page is not
    // added to ScanTime.
    FinishScan(scanStart_ + limit * plan_.interval, endsInError ? ScanState::Error : ScanState::DoneScanning,
               endsInError ? plan_.errorAfter->second : 0);
  } else if (stopDue) {
    FinishScan(now, ScanState::DoneScanning, 0);
  }
}

void ScanSession::StartScan(Clock::time_point now, ScanPlan plan) {
  plan_ = std::move(plan);
  scanStart_ = now;
  producedInScan_ = 0;
  stopAt_.reset();
  state_ = ScanState::Scanning;
  errorNum_ = 0;
  Advance(now);
}

void ScanSession::StopScan(Clock::time_point now, Clock::duration runOn) {
  Advance(now);
  if (state_ != ScanState::Scanning) return;
  if (runOn > Clock::duration::zero()) {
    // A second stop with runOn keeps the first stop time.
    if (!stopAt_) stopAt_ = now + runOn;
    return;
  }
  FinishScan(now, ScanState::DoneScanning, 0);
}

void ScanSession::FinishScan(Clock::time_point end, ScanState state, int errorNum) {
  stopAt_.reset();
  // finishedScanTime_ adds up across scans; ScanTime adds the running scan on top of it.
  finishedScanTime_ += end - scanStart_;
  state_ = state;
  errorNum_ = errorNum;
}

long ScanSession::Stored() const {
  return static_cast<long>(std::count_if(pages_.begin(), pages_.end(), [](const auto& p) { return !p.second.deleted; }));
}

std::vector<long> ScanSession::StoredNumbers() const {
  std::vector<long> numbers;
  for (const auto& [n, page] : pages_)
    if (!page.deleted) numbers.push_back(n);
  return numbers;
}

PageRecord* ScanSession::Page(long number) {
  auto it = pages_.find(number);
  return it == pages_.end() ? nullptr : &it->second;
}

const PageRecord* ScanSession::Page(long number) const {
  auto it = pages_.find(number);
  return it == pages_.end() ? nullptr : &it->second;
}

Clock::duration ScanSession::ScanTime(Clock::time_point now) const {
  return finishedScanTime_ + (state_ == ScanState::Scanning ? now - scanStart_ : Clock::duration::zero());
}

}  // namespace sim
