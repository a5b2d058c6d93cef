/*
 * Walks a JPEG file's marker segments from the start-of-image marker up to the first scan,
 * collecting the frame size, component count, precision, JFIF density and whether an Adobe marker
 * is present. It refuses codings and frames PDF readers cannot show. Each segment is skipped by
 * seeking to the end its length declares, so segments it does not know cost nothing. Afterwards
 * the last 4 KiB are searched for an end-of-image marker, so a file cut off partway is rejected.
 */
#include "job_pdf/jpeg_info.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace job_pdf {

namespace {

int ReadByte(std::ifstream& in) {
  const int c = in.get();
  // -1 stands for end of file or a read error, which keeps it apart from every byte value 0 to
  // 255.
  return in ? c : -1;
}

int Read16(std::ifstream& in) {
  const int hi = ReadByte(in);
  const int lo = ReadByte(in);
  // Big-endian, as JPEG stores lengths and sizes; -1 when either byte is missing.
  return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
}

// Baseline, extended and progressive Huffman frames: what DCTDecode covers.
bool IsSupportedFrame(int marker) { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2; }

// Every other start-of-frame marker (lossless, hierarchical, arithmetic coding).
bool IsOtherFrame(int marker) {
  // 0xC4, 0xC8 and 0xCC lie in this range but are not frame markers, so they fall through to be
  // skipped.
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

double DensityToDpi(int units, int density) {
  if (density <= 0) return 0;
  // Units 1 are dots per inch, units 2 dots per centimetre: a density of 118 per cm gives 299.72
  // dpi.
  if (units == 1) return density;
  if (units == 2) return density * 2.54;
  return 0;  // units 0: only an aspect ratio
}

}  // namespace

bool ReadJpegInfo(const std::string& path, JpegInfo& info, std::string& error) {
  info = JpegInfo{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return false;
  }
  in.seekg(0, std::ios::end);
  // Kept so that seeks past the end can be caught below and so that the tail search can find the
  // file's end.
  info.fileSize = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  if (ReadByte(in) != 0xFF || ReadByte(in) != 0xD8) {
    error = "not a JPEG file";
    return false;
  }
  bool haveFrame = false;
  for (;;) {
    int c = ReadByte(in);
    if (c != 0xFF) {
      error = "damaged JPEG: marker expected";
      return false;
    }
    // Any number of 0xFF fill bytes may come before a marker code.
    do c = ReadByte(in); while (c == 0xFF);  // fill bytes
    if (c < 0) {
      error = "truncated JPEG";
      return false;
    }
    const int marker = c;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9) {
      error = "damaged JPEG: image ends before its scan";
      return false;
    }
    // The length counts its own two bytes, so a value below 2 cannot be a real segment.
    const int length = Read16(in);
    if (length < 2) {
      error = "truncated JPEG";
      return false;
    }
    // Taken before any payload is read, so the seek at the bottom of the loop lands right however
    // much of the segment was consumed.
    const std::streampos segmentEnd = in.tellg() + static_cast<std::streamoff>(length - 2);
    if (marker == 0xDA) {
      if (!haveFrame) {
        error = "damaged JPEG: scan before frame header";
        return false;
      }
      // Stops at the first scan, because all header data comes before it; the entropy-coded data
      // is never parsed.
      break;
    }
    if (marker == 0xE0 && length >= 16) {
      char id[5];
      in.read(id, 5);
      // Compares 5 bytes, the literal's terminating zero included, so the identifier must be
      // "JFIF" followed by a zero byte.
      if (in && std::equal(id, id + 5, "JFIF")) {
        ReadByte(in);
        ReadByte(in);  // version
        const int units = ReadByte(in);
        const int x = Read16(in);
        const int y = Read16(in);
        info.dpiX = DensityToDpi(units, x);
        info.dpiY = DensityToDpi(units, y);
      }
    } else if (marker == 0xEE && length >= 7) {
      char id[5];
      in.read(id, 5);
      info.adobeMarker = in && std::equal(id, id + 5, "Adobe");
    } else if (IsOtherFrame(marker)) {
      error = "JPEG coding that PDF readers cannot show (lossless or arithmetic)";
      return false;
    } else if (IsSupportedFrame(marker)) {
      // Frame header order: precision, then height, then width, then component count.
      info.bitsPerComponent = ReadByte(in);
      info.height = Read16(in);
      info.width = Read16(in);
      info.components = ReadByte(in);
      haveFrame = true;
    }
    // Short reads inside a segment leave failbits set; clearing them lets the seek run, and a
    // segment claiming to end past fileSize is caught just after it.
    in.clear();
    in.seekg(segmentEnd);
    if (!in || static_cast<std::uint64_t>(segmentEnd) > info.fileSize) {
      error = "truncated JPEG";
      return false;
    }
  }
  if (info.bitsPerComponent != 8 || info.width <= 0 || info.height <= 0 ||
      (info.components != 1 && info.components != 3 && info.components != 4)) {
    error = "JPEG frame that PDF readers cannot show (" + std::to_string(info.width) + "x" +
            std::to_string(info.height) + ", " + std::to_string(info.components) + " components, " +
            std::to_string(info.bitsPerComponent) + " bits)";
    return false;
  }
  // A download cut short loses the end-of-image marker; some writers add bytes after it.
  const std::uint64_t tail = std::min<std::uint64_t>(info.fileSize, 4096);
  std::vector<char> last(tail);
  in.clear();
  in.seekg(static_cast<std::streamoff>(info.fileSize - tail));
  in.read(last.data(), static_cast<std::streamsize>(tail));
  bool ended = false;
  // Searches backward from the end, so bytes after the marker are accepted: a file ending FF D9 00
  // 00 passes, one with no FF D9 pair in its last 4096 bytes does not.
  for (std::size_t i = tail; i >= 2 && !ended; --i) {
    ended = static_cast<unsigned char>(last[i - 2]) == 0xFF && static_cast<unsigned char>(last[i - 1]) == 0xD9;
  }
  if (!in || !ended) {
    error = "truncated JPEG (no end-of-image marker)";
    return false;
  }
  return true;
}

}  // namespace job_pdf
