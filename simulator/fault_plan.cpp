#include "simulator/fault_plan.h"

namespace sim {

FaultPlan::FaultPlan(std::vector<Fault> faults) : faults_(std::move(faults)) {}

std::optional<Fault> FaultPlan::Next(const std::string& operation, std::optional<long> imageNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int call = ++calls_[operation];
  const int imageCall = imageNumber ? ++imageCalls_[{operation, *imageNumber}] : 0;
  for (const Fault& f : faults_) {
    if (f.request != operation) continue;
    int n = call;
    if (f.imageNumber) {
      if (!imageNumber || *imageNumber != *f.imageNumber) continue;
      n = imageCall;
    }
    if (f.call == 0 || (n >= f.call && n < f.call + f.times)) return f;
  }
  return std::nullopt;
}

}  // namespace sim
