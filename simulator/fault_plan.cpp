/*
 * Keeps the listed faults, the random-fault settings, and call counters per operation and per
 * (operation, image). On each Next it picks the fault for that call: a listed fault covering the
 * current count wins, otherwise a seeded draw may pick one. All state sits behind one mutex, so
 * concurrent calls are counted one at a time. For the same order of calls, the seed repeats the
 * draws.
 */
#include "simulator/fault_plan.h"

#include <algorithm>

namespace sim {

FaultPlan::FaultPlan(std::vector<Fault> faults, RandomFaults random)
    : faults_(std::move(faults)), random_(std::move(random)), generator_(random_.seed) {}

std::optional<Fault> FaultPlan::Next(const std::string& operation, std::optional<long> imageNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Listed bumps the counters on every call, even when no listed fault applies.
  std::optional<Fault> listed = Listed(operation, imageNumber);
  // Drawn for every eligible request, listed fault or not, so the listed ones do not shift
  // which later requests the seed faults.
  std::optional<Fault> drawn = Drawn(operation);
  std::optional<Fault> chosen = listed ? listed : drawn;
  if (chosen) {
    chosen->request = operation;
    // A listed fault keeps its own image number; a drawn one takes the request's.
    if (!listed) chosen->imageNumber = imageNumber;
    ++counts_[operation][NameOf(*chosen)];
  }
  return chosen;
}

std::optional<Fault> FaultPlan::Listed(const std::string& operation, std::optional<long> imageNumber) {
  // Counts start at 1 for the first call.
  const int call = ++calls_[operation];
  // Calls without an image number leave the image counters alone and use 0.
  const int imageCall = imageNumber ? ++imageCalls_[{operation, *imageNumber}] : 0;
  for (const Fault& f : faults_) {
    if (f.request != operation) continue;
    int n = call;
    if (f.imageNumber) {
      if (!imageNumber || *imageNumber != *f.imageNumber) continue;
      n = imageCall;
    }
    // call 0 matches every call; otherwise calls call through call + times - 1 match, e.g. call 2
    // with times 3 covers the 2nd, 3rd and 4th. The first match in list order wins.
    if (f.call == 0 || (n >= f.call && n < f.call + f.times)) return f;
  }
  return std::nullopt;
}

std::optional<Fault> FaultPlan::Drawn(const std::string& operation) {
  // With no rate or no kinds the generator does not advance at all.
  if (random_.rate <= 0 || random_.kinds.empty()) return std::nullopt;
  const auto& only = random_.requests;
  if (!only.empty() && std::find(only.begin(), only.end(), operation) == only.end()) return std::nullopt;
  // 53 random bits make a uniform number in [0, 1), the same on every platform.
  const double u = static_cast<double>(generator_() >> 11) * 0x1.0p-53;
  // A rate of 0.1 faults about one eligible request in ten; a hit consumes a second generator
  // value to pick the kind.
  if (u >= random_.rate) return std::nullopt;
  return random_.kinds[generator_() % random_.kinds.size()];
}

std::map<std::string, std::map<std::string, long>> FaultPlan::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace sim
