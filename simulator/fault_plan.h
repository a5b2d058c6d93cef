#pragma once
// Picks the fault, if any, that the scenario sets for a given call of an operation.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulator/scanner_simulator.h"

namespace sim {

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<Fault> faults);

  // Counts this call of `operation` (and of `imageNumber`, for image requests) and
  // returns the first fault that covers it. A fault with an image number counts only the
  // calls for that image.
  std::optional<Fault> Next(const std::string& operation, std::optional<long> imageNumber);

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
  std::map<std::string, int> calls_;
  std::map<std::pair<std::string, long>, int> imageCalls_;
};

}  // namespace sim
