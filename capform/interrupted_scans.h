#pragma once
// At start: part files that ended processes left in the destination folder are removed, and each
// session note found there (a scan interrupted by a crash, a kill or a full disk) is offered in
// turn; a yes fetches that session's pages as a job would, with its own engine, then the next
// note is offered.
#include <memory>
#include <string>
#include <vector>

#include "scan_engine/scan_engine.h"

namespace capform {

class AppNotebook;

class InterruptedScans {
 public:
  explicit InterruptedScans(AppNotebook* notebook) : notebook_(notebook) {}

  // UI thread. Looks in `folder` and offers what it finds, one note after another.
  void OfferAll(const std::string& folder);

 private:
  void OfferNext();
  void Fetch(const session_notes::SessionNote& note, const std::string& notePath);
  void Fetched();

  AppNotebook* notebook_;
  std::string folder_;
  std::vector<std::string> notes_;
  std::size_t next_ = 0;
  std::shared_ptr<scan_engine::ScanningApp> before_;  // the engine the fetch stood in for
};

}  // namespace capform
