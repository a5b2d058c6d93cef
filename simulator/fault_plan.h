#pragma once
// Picks the fault, if any, that the scenario sets for a given call of an operation, draws
// the random ones, and counts every fault it hands out.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "simulator/scanner_simulator.h"

namespace sim {

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<Fault> faults, RandomFaults random = {});

  // Counts this call of `operation` (and of `imageNumber`, for image requests) and
  // returns the first fault that covers it, else a random one when the draw says so.
  // A fault with an image number counts only the calls for that image.
  std::optional<Fault> Next(const std::string& operation, std::optional<long> imageNumber);

  // operation -> fault name -> faults handed out.
  std::map<std::string, std::map<std::string, long>> Counts() const;

  static const std::string& NameOf(const Fault& fault) { return fault.name.empty() ? fault.kind : fault.name; }

 private:
  std::optional<Fault> Listed(const std::string& operation, std::optional<long> imageNumber);
  std::optional<Fault> Drawn(const std::string& operation);

  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  RandomFaults random_;
  std::mt19937_64 generator_;
  std::map<std::string, int> calls_;
  std::map<std::pair<std::string, long>, int> imageCalls_;
  std::map<std::string, std::map<std::string, long>> counts_;
};

}  // namespace sim
