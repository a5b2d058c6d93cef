#pragma once
// An image body as head bytes, a run of generated padding, and tail bytes, so a padded
// image of any size is served piece by piece without ever being held whole.
#include <cstdint>
#include <functional>
#include <string>

namespace sim {

class ImageLayout {
 public:
  // Writes `n` padding bytes starting `offset` bytes into the padding run.
  using Filler = std::function<void(uint64_t offset, size_t n, char* out)>;

  explicit ImageLayout(std::string whole);
  ImageLayout(std::string head, uint64_t fillerSize, Filler filler, std::string tail);

  uint64_t Size() const { return head_.size() + fillerSize_ + tail_.size(); }
  // Copies bytes [offset, offset + n) of the body; the range must lie inside it.
  void Read(uint64_t offset, size_t n, char* out) const;
  std::string Bytes() const;

 private:
  std::string head_;
  uint64_t fillerSize_ = 0;
  Filler filler_;
  std::string tail_;
};

// A readable repeating text, the padding content where the format does not care.
void FillPaddingText(uint64_t offset, size_t n, char* out);

}  // namespace sim
