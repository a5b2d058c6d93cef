#pragma once
#include <set>

namespace probex {
// A set of image numbers (fetched, or deleted) of the current scan.
class ImageTracker {
 public:
  void Append(long number) { images_.insert(number); }
  void Remove(long number) { images_.erase(number); }
  void Clear() { images_.clear(); }
  const std::set<long>& GetImageArray() const { return images_; }

 private:
  std::set<long> images_;
};
}  // namespace probex
