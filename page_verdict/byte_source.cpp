/*
 * Puts a memory view or a file opened by path behind one read interface, with a size fixed at
 * construction. For a file, At and Find go through a buffer of up to kChunk bytes that Fill
 * reloads on a miss. Read seeks and reads directly, bypassing that buffer. When ok_ is false,
 * every accessor reports failure or the end.
 */
#include "page_verdict/byte_source.h"

#include <algorithm>
#include <cstring>

namespace page_verdict {

ByteSource::ByteSource(std::string_view memory) : memory_(memory), size_(memory.size()) {}

ByteSource::ByteSource(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) {
    ok_ = false;
    return;
  }
  const long long end = ftello(file_);
  if (end < 0) {
    ok_ = false;
    return;
  }
  // Bytes added to the file after this point lie past size_ and are never read.
  size_ = static_cast<std::uint64_t>(end);
}

ByteSource::~ByteSource() {
  if (file_) std::fclose(file_);
}

bool ByteSource::Fill(std::uint64_t offset) {
  // Callers pass offset below size_, so the subtraction cannot wrap. For example, with offset at
  // size_ - 10, want is 10 rather than 65536.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - offset));
  buffer_.resize(want);
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(buffer_.data(), 1, want, file_) != want) {
    // An emptied buffer makes the next At or Find miss and try Fill again. bufferStart_ stays as
    // it was.
    buffer_.clear();
    return false;
  }
  bufferStart_ = offset;
  return true;
}

bool ByteSource::Read(std::uint64_t offset, void* into, std::size_t count) {
  // Written as count > size_ - offset so that offset + count cannot overflow. offset must already
  // be checked against size_.
  if (!ok_ || offset > size_ || count > size_ - offset) return false;
  if (count == 0) return true;
  if (!file_) {
    std::memcpy(into, memory_.data() + offset, count);
    return true;
  }
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(into, 1, count, file_) == count;
}

int ByteSource::At(std::uint64_t offset) {
  if (!ok_ || offset >= size_) return -1;
  if (!file_) return static_cast<unsigned char>(memory_[offset]);
  if (offset < bufferStart_ || offset >= bufferStart_ + buffer_.size()) {
    if (!Fill(offset)) return -1;
  }
  return buffer_[offset - bufferStart_];
}

std::uint64_t ByteSource::Find(std::uint64_t offset, unsigned char value) {
  while (ok_ && offset < size_) {
    if (!file_) {
      const void* hit = std::memchr(memory_.data() + offset, value, size_ - offset);
      // In memory, a single memchr covers the whole rest of the body.
      return hit ? static_cast<std::uint64_t>(static_cast<const char*>(hit) - memory_.data()) : size_;
    }
    if (offset < bufferStart_ || offset >= bufferStart_ + buffer_.size()) {
      if (!Fill(offset)) return size_;
    }
    const unsigned char* from = buffer_.data() + (offset - bufferStart_);
    const std::size_t left = buffer_.size() - (offset - bufferStart_);
    const void* hit = std::memchr(from, value, left);
    if (hit) return offset + static_cast<std::uint64_t>(static_cast<const unsigned char*>(hit) - from);
    // Moves to the first byte after this chunk, where the next pass refills the buffer.
    offset += left;
  }
  return size_;
}

}  // namespace page_verdict
