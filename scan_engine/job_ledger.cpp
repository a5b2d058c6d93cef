/*
 * Keeps one job's page accounting behind one mutex. Status replies raise the highest reported
 * count, and saved pages are kept in image-number order and taken off the given-up set. Progress
 * derives the pages still to come from these, and Reset clears everything before another job.
 */
#include "scan_engine/job_ledger.h"

#include <algorithm>
#include <limits>

namespace scan_engine {

void JobLedger::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  saved_.clear();
  scanned_ = 0;
  reported_ = 0;
  givenUp_.clear();
  bytes_ = 0;
  // The maximum means no cap until NothingBeyond sets one.
  last_ = std::numeric_limits<long long>::max();
}

void JobLedger::StatusSeen(long long imagesScanned) {
  std::lock_guard<std::mutex> guard(lock_);
  scanned_ = imagesScanned;
  // `reported_` never goes down, so a lower later count cannot shrink the pages to fetch;
  // `scanned_` shows the latest value.
  reported_ = std::max(reported_, imagesScanned);
}

void JobLedger::PageSaved(const SavedPage& page) {
  std::lock_guard<std::mutex> guard(lock_);
  // Pages finish out of order; keep them by number so readers need not sort.
  const auto at = std::upper_bound(saved_.begin(), saved_.end(), page.imageNumber,
                                   [](long long number, const SavedPage& p) { return number < p.imageNumber; });
  saved_.insert(at, page);
  // Erasing a number that is absent does nothing.
  givenUp_.erase(page.imageNumber);
  bytes_ += page.bytes;
}

void JobLedger::MetadataSaved(long long imageNumber, const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Every saved entry with this number gets the path; with none saved, nothing changes.
  for (SavedPage& page : saved_) {
    if (page.imageNumber == imageNumber) page.metadataPath = path;
  }
}

void JobLedger::PageGivenUp(long long imageNumber) {
  std::lock_guard<std::mutex> guard(lock_);
  givenUp_.insert(imageNumber);
}

std::vector<long long> JobLedger::GivenUp() const {
  std::lock_guard<std::mutex> guard(lock_);
  // A set iterates in ascending order, so the numbers come out sorted.
  return {givenUp_.begin(), givenUp_.end()};
}

void JobLedger::NothingBeyond(long long lastHandedOut) {
  std::lock_guard<std::mutex> guard(lock_);
  last_ = lastHandedOut;
}

std::vector<SavedPage> JobLedger::SavedPages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return saved_;
}

JobProgress JobLedger::Progress() const {
  std::lock_guard<std::mutex> guard(lock_);
  JobProgress progress;
  progress.scanned = scanned_;
  progress.saved = static_cast<long long>(saved_.size());
  progress.bytes = bytes_;
  // For example, with 10 reported, a cap of 8, 5 saved and 1 given up, pending is min(10, 8) − 5 −
  // 1 = 2. If saved plus given up exceed the cap, the result is clamped to 0.
  progress.pending = std::max(0LL, std::min(reported_, last_) - progress.saved - static_cast<long long>(givenUp_.size()));
  return progress;
}

}  // namespace scan_engine
