/*
 * Serves an image body as three parts laid end to end: head bytes, a generated filler run, and
 * tail bytes. Read maps any byte range onto them part by part, so one request can span all three.
 * The filler callback receives offsets counted from the start of its run. Bytes builds the whole
 * body in memory at once.
 */
#include "simulator/image_layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace sim {

// The whole body goes in the head, with no filler and an empty tail.
ImageLayout::ImageLayout(std::string whole) : head_(std::move(whole)) {}

ImageLayout::ImageLayout(std::string head, uint64_t fillerSize, Filler filler, std::string tail)
    : head_(std::move(head)), fillerSize_(fillerSize), filler_(std::move(filler)), tail_(std::move(tail)) {}

void ImageLayout::Read(uint64_t offset, size_t n, char* out) const {
  // The range is checked once, up front, so the loop below never runs past the tail.
  if (offset + n > Size()) throw std::out_of_range("image read past its end");
  while (n > 0) {
    size_t take;
    if (offset < head_.size()) {
      // Each pass copies only up to the end of the current part: with a 2-byte head, Read(0, 10)
      // takes 2 head bytes, then continues at filler offset 0.
      take = std::min<uint64_t>(n, head_.size() - offset);
      std::memcpy(out, head_.data() + offset, take);
    } else if (offset < head_.size() + fillerSize_) {
      const uint64_t at = offset - head_.size();
      take = std::min<uint64_t>(n, fillerSize_ - at);
      filler_(at, take, out);
    } else {
      const uint64_t at = offset - head_.size() - fillerSize_;
      take = std::min<uint64_t>(n, tail_.size() - at);
      std::memcpy(out, tail_.data() + at, take);
    }
    offset += take;
    out += take;
    n -= take;
  }
}

std::string ImageLayout::Bytes() const {
  std::string all(Size(), '\0');
  Read(0, all.size(), all.data());
  return all;
}

void FillPaddingText(uint64_t offset, size_t n, char* out) {
  static constexpr std::string_view kText = "Trevalon scanner simulator padding data.\n";
  // The text repeats end to end, so starting at offset modulo its length makes chunked reads
  // produce the same bytes as one read from zero.
  size_t at = offset % kText.size();
  while (n > 0) {
    const size_t run = std::min(n, kText.size() - at);
    std::memcpy(out, kText.data() + at, run);
    out += run;
    n -= run;
    // After the first partial run, each copy starts at the text's beginning.
    at = 0;
  }
}

}  // namespace sim
