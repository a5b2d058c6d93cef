#include "job_pdf/blank_font.h"

#include <cstdint>
#include <map>

namespace job_pdf {

namespace {

// Big-endian numbers, as every TrueType table holds them.
class Bytes {
 public:
  Bytes& U8(unsigned v) {
    data_ += static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes& U16(unsigned v) { return U8(v >> 8).U8(v); }
  Bytes& S16(int v) { return U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  Bytes& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  Bytes& Zeros(std::size_t n) {
    data_.append(n, '\0');
    return *this;
  }
  Bytes& Text(const std::string& s) {
    data_ += s;
    return *this;
  }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

std::uint32_t Checksum(const std::string& table) {
  std::string padded = table;
  padded.append((4 - padded.size() % 4) % 4, '\0');
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    sum += (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(padded[i + 3]));
  }
  return sum;
}

std::string Head() {
  Bytes b;
  b.U32(0x00010000).U32(0x00010000);
  b.U32(0);  // checksum adjustment, set once the whole font is known
  b.U32(0x5F0F3CF5);
  b.U16(0x000B);  // baseline and left side bearing at 0, whole pixel sizes
  b.U16(kBlankFontUnitsPerEm);
  b.Zeros(16);  // created, modified
  b.S16(0).S16(kBlankFontDescent).S16(kBlankFontAdvance).S16(kBlankFontAscent);
  b.U16(0);   // mac style
  b.U16(8);   // smallest readable size
  b.S16(2);   // font direction: left to right
  b.S16(0);   // short glyph offsets
  b.S16(0);   // glyph data format
  return b.Data();
}

std::string Hhea() {
  Bytes b;
  b.U32(0x00010000);
  b.S16(kBlankFontAscent).S16(kBlankFontDescent).S16(0);
  b.U16(kBlankFontAdvance);
  b.S16(0).S16(0).S16(0);  // side bearings, extent
  b.S16(1).S16(0).S16(0);  // upright caret
  b.Zeros(8);
  b.S16(0);  // metric data format
  b.U16(2);  // horizontal metrics for both glyphs
  return b.Data();
}

std::string Maxp() {
  Bytes b;
  b.U32(0x00010000).U16(2);
  b.U16(0).U16(0).U16(0).U16(0);  // points and contours
  b.U16(2);                       // zones
  b.Zeros(16);                    // no instructions, no components
  return b.Data();
}

std::string Hmtx() {
  Bytes b;
  b.U16(kBlankFontAdvance).S16(0).U16(kBlankFontAdvance).S16(0);
  return b.Data();
}

// Both glyphs empty: all offsets 0, a glyph table with nothing in use.
std::string Loca() { return Bytes().U16(0).U16(0).U16(0).Data(); }
std::string Glyf() { return Bytes().Zeros(4).Data(); }

// A Unicode cmap with only the closing segment: no character has a glyph of its own.
std::string Cmap() {
  Bytes b;
  b.U16(0).U16(1);
  b.U16(3).U16(1).U32(12);
  b.U16(4).U16(24).U16(0);
  b.U16(2).U16(2).U16(0).U16(0);  // one segment
  b.U16(0xFFFF).U16(0).U16(0xFFFF).S16(1).U16(0);
  return b.Data();
}

std::string Post() {
  Bytes b;
  b.U32(0x00030000).U32(0);
  b.S16(-100).S16(50);
  b.U32(1);  // fixed pitch
  b.Zeros(16);
  return b.Data();
}

std::string Name(const std::string& name) {
  const std::map<int, std::string> records = {{1, name}, {2, "Regular"}, {4, name}, {6, name}};
  std::string strings;
  Bytes b;
  b.U16(0).U16(static_cast<unsigned>(records.size())).U16(static_cast<unsigned>(6 + 12 * records.size()));
  for (const auto& [id, text] : records) {
    std::string utf16;
    for (char c : text) {
      utf16 += '\0';
      utf16 += c;
    }
    b.U16(3).U16(1).U16(0x409).U16(static_cast<unsigned>(id));
    b.U16(static_cast<unsigned>(utf16.size())).U16(static_cast<unsigned>(strings.size()));
    strings += utf16;
  }
  b.Text(strings);
  return b.Data();
}

std::string Os2() {
  Bytes b;
  b.U16(4).S16(kBlankFontAdvance).U16(400).U16(5).U16(0);  // installable embedding
  b.S16(650).S16(600).S16(0).S16(75).S16(650).S16(600).S16(0).S16(350);
  b.S16(50).S16(300).S16(0);
  b.Zeros(10);  // panose
  b.Zeros(16);  // Unicode ranges
  b.Text("NONE");
  b.U16(0x0040).U16(0x0020).U16(0xFFFF);
  b.S16(kBlankFontAscent).S16(kBlankFontDescent).S16(0);
  b.U16(kBlankFontAscent).U16(-kBlankFontDescent);
  b.Zeros(8);  // code pages
  b.S16(500).S16(700).U16(0).U16(0x20).U16(0);
  return b.Data();
}

}  // namespace

std::string BlankTrueTypeFont(const std::string& name) {
  // In tag order, as the table directory lists them.
  const std::map<std::string, std::string> tables = {
      {"OS/2", Os2()}, {"cmap", Cmap()}, {"glyf", Glyf()}, {"head", Head()}, {"hhea", Hhea()},
      {"hmtx", Hmtx()}, {"loca", Loca()}, {"maxp", Maxp()}, {"name", Name(name)}, {"post", Post()},
  };
  const unsigned count = static_cast<unsigned>(tables.size());
  unsigned power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  Bytes directory;
  directory.U32(0x00010000).U16(count).U16(power * 16).U16(log).U16(count * 16 - power * 16);
  std::string body;
  std::size_t offset = 12 + 16 * count;
  std::size_t headOffset = 0;
  for (const auto& [tag, table] : tables) {
    if (tag == "head") headOffset = offset;
    directory.Text(tag).U32(Checksum(table)).U32(static_cast<std::uint32_t>(offset));
    directory.U32(static_cast<std::uint32_t>(table.size()));
    std::string padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    body += padded;
    offset += padded.size();
  }
  std::string font = directory.Data() + body;
  const std::uint32_t adjustment = 0xB1B0AFBAu - Checksum(font);
  for (int i = 0; i < 4; ++i) font[headOffset + 8 + i] = static_cast<char>((adjustment >> (24 - 8 * i)) & 0xFF);
  return font;
}

}  // namespace job_pdf
