/*
 * Decides whether a body is a whole TIFF or BigTIFF. WholeTiff checks the magic bytes, then
 * TiffReader walks the chain of image directories from the header's first offset, reading each
 * directory's entries and the offset of the next one. Each directory needs strip offsets and byte
 * counts, or else tile ones, and every piece they name must lie inside the body. Any failure
 * writes a reason into the caller's string and stops the walk.
 */
#include "page_verdict/format_checks.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace page_verdict {

namespace {

constexpr int kStripOffsets = 273;
constexpr int kStripByteCounts = 279;
constexpr int kTileOffsets = 324;
constexpr int kTileByteCounts = 325;
constexpr std::size_t kMostDirectories = 100000;  // a chain longer than this is a loop in disguise

// Bytes per value of a TIFF field type; 0 makes the directory loop skip the entry, so an entry of
// an unknown type is never taken as strip or tile data.
std::uint64_t TypeSize(int type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONALs, DOUBLE, LONG8, SLONG8, IFD8
    default: return 0;  // a type this reader does not know: the entry is skipped
  }
}

// One directory entry whose values may live inside the entry or elsewhere in the file.
struct Entry {
  int type = 0;
  std::uint64_t count = 0;
  std::uint64_t valuesAt = 0;      // file offset of the values when they are not inline
  // Set when count times type size fits in the value field (4 bytes classic, 8 BigTIFF); the
  // values are then read from field, not from the file.
  bool inlineValues = false;
  unsigned char field[8] = {};     // the value field as stored
};

class TiffReader {
 public:
  TiffReader(ByteSource& body, std::string& why) : body_(body), why_(why) {}

  bool Check() {
    unsigned char head[16];
    if (!body_.Read(0, head, 8)) return Fail("no TIFF header");
    if (head[0] == 'I' && head[1] == 'I') little_ = true;
    else if (head[0] == 'M' && head[1] == 'M') little_ = false;
    else return Fail("no TIFF header");
    const std::uint64_t magic = Number(head + 2, 2);
    std::uint64_t first = 0;
    if (magic == 42) {
      first = Number(head + 4, 4);
    } else if (magic == 43) {
      big_ = true;
      // A BigTIFF header holds an offset size of 8 and a zero word in bytes 4 to 7, then an 8-byte
      // first directory offset at byte 8.
      if (!body_.Read(0, head, 16) || Number(head + 4, 2) != 8 || Number(head + 6, 2) != 0)
        return Fail("a BigTIFF header that cannot be read");
      first = Number(head + 8, 8);
    } else {
      return Fail("no TIFF header");
    }
    if (first == 0) return Fail("the TIFF has no image directory");
    std::set<std::uint64_t> seen;
    for (std::uint64_t at = first; at != 0;) {
      // An offset seen before means the chain would never reach its terminating 0; the count cap
      // bounds time and memory for a chain without repeats.
      if (!seen.insert(at).second || seen.size() > kMostDirectories) return Fail("the TIFF's directories form a loop");
      if (!Directory(at, at)) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    why_ = what;
    return false;
  }
  bool Cut(const std::string& what) { return Fail("the TIFF is cut: " + what + " lies beyond its end"); }

  std::uint64_t Number(const unsigned char* bytes, int size) const {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      // Little-endian bytes are taken from the last one back, so both orders build the value most
      // significant byte first: II bytes 2A 00 give 42, as do MM bytes 00 2A.
      const int index = little_ ? size - 1 - i : i;
      value = value << 8 | bytes[index];
    }
    return value;
  }

  // Written as a subtraction so a huge offset plus length cannot wrap around and pass.
  bool Inside(std::uint64_t offset, std::uint64_t length) const {
    return offset <= body_.Size() && length <= body_.Size() - offset;
  }

  // Reads the directory at `at`, checks its strips or tiles and sets `next` to the next one.
  bool Directory(std::uint64_t at, std::uint64_t& next) {
    const int countSize = big_ ? 8 : 2;
    const std::uint64_t entrySize = big_ ? 20 : 12;
    const int offsetSize = big_ ? 8 : 4;
    unsigned char buffer[20];
    if (!body_.Read(at, buffer, static_cast<std::size_t>(countSize))) return Cut("an image directory");
    const std::uint64_t entries = Number(buffer, countSize);
    if (entries == 0) return Fail("an empty TIFF image directory");
    // Bounds entries before entries * entrySize is formed, so the product cannot overflow.
    if (entries > (body_.Size() / entrySize)) return Cut("an image directory");
    const std::uint64_t first = at + static_cast<std::uint64_t>(countSize);
    // The entries and the next-directory offset after them must all lie inside the body.
    if (!Inside(first, entries * entrySize + static_cast<std::uint64_t>(offsetSize))) return Cut("an image directory");

    Entry offsets[2], counts[2];  // [0]: strips, [1]: tiles
    bool haveOffsets[2] = {}, haveCounts[2] = {};
    for (std::uint64_t i = 0; i < entries; ++i) {
      if (!body_.Read(first + i * entrySize, buffer, static_cast<std::size_t>(entrySize))) return Cut("an image directory");
      Entry e;
      const int tag = static_cast<int>(Number(buffer, 2));
      e.type = static_cast<int>(Number(buffer + 2, 2));
      e.count = Number(buffer + 4, big_ ? 8 : 4);
      std::memcpy(e.field, buffer + (big_ ? 12 : 8), static_cast<std::size_t>(offsetSize));
      const std::uint64_t size = TypeSize(e.type);
      if (size == 0) continue;
      // Bounds count before count * size is formed, so the product cannot overflow; a larger count
      // could never fit in the body.
      if (e.count > body_.Size() / size + 1) return Cut("a directory entry's values");
      const std::uint64_t bytes = e.count * size;
      // A SHORT entry with count 2 needs 4 bytes and is inline in a classic TIFF; with count 3 its
      // 6 bytes lie at the offset the field holds.
      e.inlineValues = bytes <= static_cast<std::uint64_t>(offsetSize);
      if (!e.inlineValues) {
        e.valuesAt = Number(e.field, offsetSize);
        if (!Inside(e.valuesAt, bytes)) return Cut("a directory entry's values");
      }
      if (tag == kStripOffsets) offsets[0] = e, haveOffsets[0] = true;
      if (tag == kStripByteCounts) counts[0] = e, haveCounts[0] = true;
      if (tag == kTileOffsets) offsets[1] = e, haveOffsets[1] = true;
      if (tag == kTileByteCounts) counts[1] = e, haveCounts[1] = true;
    }
    if (!body_.Read(first + entries * entrySize, buffer, static_cast<std::size_t>(offsetSize)))
      return Cut("an image directory");
    next = Number(buffer, offsetSize);

    // Strips win when both strip tags are present; tiles are used only otherwise.
    const int layout = haveOffsets[0] && haveCounts[0] ? 0 : haveOffsets[1] && haveCounts[1] ? 1 : -1;
    if (layout < 0) return Fail("a TIFF image without strip or tile offsets and byte counts");
    return PiecesInside(offsets[layout], counts[layout]);
  }

  bool IsWholeNumberType(int type) const { return type == 3 || type == 4 || type == 16 || type == 1; }

  // The values of an entry from `from` on, at most `most` of them, appended to `out`.
  bool Values(const Entry& e, std::uint64_t from, std::uint64_t most, std::vector<std::uint64_t>& out) {
    const std::uint64_t size = TypeSize(e.type);
    const std::uint64_t n = std::min(most, e.count - from);
    std::vector<unsigned char> raw(static_cast<std::size_t>(n * size));
    if (e.inlineValues) {
      std::memcpy(raw.data(), e.field + from * size, raw.size());
    } else if (!body_.Read(e.valuesAt + from * size, raw.data(), raw.size())) {
      return Cut("a directory entry's values");
    }
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(Number(raw.data() + i * size, static_cast<int>(size)));
    return true;
  }

  // Every strip or tile lies inside the file; read in batches so a file with a great many of
  // them is never held whole.
  bool PiecesInside(const Entry& offsets, const Entry& counts) {
    if (!IsWholeNumberType(offsets.type) || !IsWholeNumberType(counts.type))
      return Fail("TIFF strip or tile offsets of a type that is not a whole number");
    // Offsets and byte counts pair up by position, so their counts must be equal.
    if (offsets.count == 0 || offsets.count != counts.count)
      return Fail("TIFF strip or tile offsets and byte counts that do not match");
    constexpr std::uint64_t kBatch = 4096;
    std::vector<std::uint64_t> at, length;
    // For example, 10000 strips are read in batches of 4096, 4096 and 1808 values; a piece outside
    // the body is named by its 1-based number.
    for (std::uint64_t from = 0; from < offsets.count; from += kBatch) {
      at.clear();
      length.clear();
      if (!Values(offsets, from, kBatch, at) || !Values(counts, from, kBatch, length)) return false;
      for (std::size_t i = 0; i < at.size(); ++i)
        if (!Inside(at[i], length[i])) return Cut("strip or tile " + std::to_string(from + i + 1));
    }
    return true;
  }

  ByteSource& body_;
  std::string& why_;
  bool little_ = true;
  bool big_ = false;
};

}  // namespace

// Byte order and magic are checked together: II must be followed by 42 or 43 then 0, MM by 0 then
// 42 or 43.
bool LooksLikeTiff(ByteSource& body) {
  unsigned char head[4];
  if (!body.Read(0, head, sizeof head)) return false;
  return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

bool WholeTiff(ByteSource& body, std::string& why) {
  if (!LooksLikeTiff(body)) {
    why = "no TIFF header";
    return false;
  }
  return TiffReader(body, why).Check();
}

}  // namespace page_verdict
