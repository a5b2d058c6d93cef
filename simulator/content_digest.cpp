/*
 * Computes 64-bit FNV-1a digests, either of a whole string or of an ImageLayout read in 64 KiB
 * chunks so a large padded image is never held whole. Both feed bytes in order, so equal bytes
 * give equal digests.
 */
#include "simulator/content_digest.h"

#include <algorithm>
#include <string>

#include "simulator/scanner_simulator.h"

namespace sim {

void Fnv1a64::Add(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Each byte is XORed in, then multiplied by the FNV-1a 64-bit prime; the unsigned char cast
    // keeps bytes above 0x7F from sign-extending.
    value_ ^= static_cast<unsigned char>(data[i]);
    value_ *= 0x100000001b3ull;
  }
}

uint64_t LayoutDigest(const ImageLayout& image) {
  Fnv1a64 digest;
  std::string chunk;
  // For 150 KiB the chunks are 64, 64, then 22 KiB, since the step is the resized chunk; an empty
  // image leaves the starting value.
  for (uint64_t offset = 0; offset < image.Size(); offset += chunk.size()) {
    chunk.assign(static_cast<size_t>(std::min<uint64_t>(64 * 1024, image.Size() - offset)), '\0');
    image.Read(offset, chunk.size(), chunk.data());
    digest.Add(chunk.data(), chunk.size());
  }
  return digest.Value();
}

uint64_t ContentDigest(const std::string& bytes) {
  Fnv1a64 digest;
  digest.Add(bytes.data(), bytes.size());
  return digest.Value();
}

}  // namespace sim
