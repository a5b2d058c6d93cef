#pragma once
// The pages of one job: which the scanner reported, which are saved, which were given up.
// Written by the worker and the download threads, read by anyone.
#include <limits>
#include <mutex>
#include <set>
#include <vector>

#include "scan_engine/saved_page.h"

namespace scan_engine {

class JobLedger {
 public:
  void Reset();
  // A status reply: its NumImagesScanned. The job fetches every page up to the highest one seen.
  void StatusSeen(long long imagesScanned);
  void PageSaved(const SavedPage& page);
  void MetadataSaved(long long imageNumber, const std::string& path);
  void PageGivenUp(long long imageNumber);  // a later try that saves it takes it off again
  // The job will fetch nothing beyond `lastHandedOut` (its status failed or the job ended).
  void NothingBeyond(long long lastHandedOut);

  std::vector<SavedPage> SavedPages() const;  // by image number
  std::vector<long long> GivenUp() const;     // by image number
  JobProgress Progress() const;

 private:
  mutable std::mutex lock_;
  std::vector<SavedPage> saved_;
  long long scanned_ = 0;
  long long reported_ = 0;  // the highest NumImagesScanned seen
  long long last_ = std::numeric_limits<long long>::max();  // the job fetches no page beyond this
  std::set<long long> givenUp_;
  std::uintmax_t bytes_ = 0;
};

}  // namespace scan_engine
