/*
 * Hands out part-file names that are unique among those claimed and not yet released, under one
 * mutex, so concurrent claims for one path never share a name.
 */
#include "scan_engine/part_file_names.h"

namespace scan_engine {

std::string PartFileNames::Claim(const std::string& finalPath) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string name = finalPath + ".part";
  // Counts up from 1 until a name is free: for "a.jpg", if "a.jpg.part" is taken, the next tried
  // is "a.jpg.1.part".
  for (long k = 1; inUse_.count(name) != 0; ++k) name = finalPath + "." + std::to_string(k) + ".part";
  inUse_.insert(name);
  return name;
}

void PartFileNames::Release(const std::string& partPath) {
  std::lock_guard<std::mutex> guard(lock_);
  inUse_.erase(partPath);
}

}  // namespace scan_engine
