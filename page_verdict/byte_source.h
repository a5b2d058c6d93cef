#pragma once
// Random access to a body, from a file read in bounded chunks or from memory, so the format
// checks never hold a large page whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace page_verdict {

class ByteSource {
 public:
  static constexpr std::size_t kChunk = 64 * 1024;

  explicit ByteSource(std::string_view memory);  // the bytes must outlive the source
  explicit ByteSource(const std::string& path);  // Ok() false when it cannot be opened
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  bool Ok() const { return ok_; }
  std::uint64_t Size() const { return size_; }
  // Copies `count` bytes from `offset`; false when they are not all inside the body.
  bool Read(std::uint64_t offset, void* into, std::size_t count);
  // One byte at `offset`, buffered for sequential scans; -1 past the end.
  int At(std::uint64_t offset);
  // The offset of the first `value` at or after `offset`; Size() when there is none.
  std::uint64_t Find(std::uint64_t offset, unsigned char value);

 private:
  bool Fill(std::uint64_t offset);

  std::string_view memory_;
  std::FILE* file_ = nullptr;
  bool ok_ = true;
  std::uint64_t size_ = 0;
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferStart_ = 0;
};

}  // namespace page_verdict
