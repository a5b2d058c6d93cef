#pragma once
// Names under which bodies are written until they are complete: NAME.part for the file NAME.
// Two downloads of one name at once (a pattern without "%d") get different part files, so
// neither can mix its bytes into the other's.
#include <mutex>
#include <set>
#include <string>

namespace scan_engine {

class PartFileNames {
 public:
  std::string Claim(const std::string& finalPath);  // NAME.part, or NAME.K.part while that is taken
  void Release(const std::string& partPath);

 private:
  std::mutex lock_;
  std::set<std::string> inUse_;
};

}  // namespace scan_engine
