#pragma once
// 64-bit FNV-1a, fed piece by piece, so a streamed image is digested without being held whole.
#include <cstddef>
#include <cstdint>

#include "simulator/image_layout.h"

namespace sim {

class Fnv1a64 {
 public:
  void Add(const char* data, size_t n);
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

uint64_t LayoutDigest(const ImageLayout& image);

}  // namespace sim
