#include "page_verdict/format_checks.h"

namespace page_verdict {

bool LooksLikeJpeg(ByteSource& body) { return body.At(0) == 0xFF && body.At(1) == 0xD8 && body.At(2) == 0xFF; }

namespace {

bool IsFrameHeader(int marker) {
  // SOF0..SOF15, without DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool WholeJpeg(ByteSource& body, std::string& why) {
  if (!LooksLikeJpeg(body)) {
    why = "no JPEG start-of-image marker";
    return false;
  }
  const std::uint64_t size = body.Size();
  std::uint64_t pos = 2;
  bool frame = false;
  bool scan = false;
  const auto cut = [&why] {
    why = "the JPEG ends before its end-of-image marker";
    return false;
  };
  while (true) {
    if (body.At(pos) != 0xFF) {
      if (pos >= size) return cut();
      why = "bytes where a JPEG marker belongs, at offset " + std::to_string(pos);
      return false;
    }
    while (body.At(pos) == 0xFF) ++pos;  // fill bytes before a marker
    const int marker = body.At(pos++);
    if (marker < 0) return cut();
    if (marker == 0xD9) {
      if (!frame || !scan) {
        why = "the JPEG ends without a frame and a scan";
        return false;
      }
      return true;  // what follows is padding
    }
    if (marker == 0xD8 || marker == 0x00) {
      why = "a misplaced JPEG marker at offset " + std::to_string(pos - 1);
      return false;
    }
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // markers without a segment
    const int high = body.At(pos);
    const int low = body.At(pos + 1);
    if (high < 0 || low < 0) return cut();
    const std::uint64_t length = static_cast<std::uint64_t>(high) << 8 | static_cast<std::uint64_t>(low);
    if (length < 2) {
      why = "a JPEG segment shorter than its own length field";
      return false;
    }
    if (length > size - pos) return cut();
    pos += length;
    if (IsFrameHeader(marker)) frame = true;
    if (marker != 0xDA) continue;
    if (!frame) {
      why = "a JPEG scan before any frame header";
      return false;
    }
    scan = true;
    // Entropy-coded data runs to the first 0xFF that is neither a stuffed zero, a restart
    // marker nor a fill byte.
    while (true) {
      pos = body.Find(pos, 0xFF);
      if (pos >= size) return cut();
      const int next = body.At(pos + 1);
      if (next < 0) return cut();
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
      } else if (next == 0xFF) {
        ++pos;
      } else {
        break;  // a marker: the loop above reads it
      }
    }
  }
}

}  // namespace page_verdict
