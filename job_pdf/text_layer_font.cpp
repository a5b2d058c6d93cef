/*
 * Builds and fills the one Type 0 font that every invisible text layer of a document uses. Codes
 * hands out two-byte codes from 1 in the order characters first appear, recording them in codes_
 * and characters_. Font creates the font dictionaries on first use, with ToUnicode and CIDToGIDMap
 * streams left empty. Finish writes both streams from characters_, so it must run after the last
 * Codes call; otherwise later codes would have neither a Unicode mapping nor a glyph entry.
 */
#include "job_pdf/text_layer_font.h"

#include <cstdio>

#include "job_pdf/blank_font.h"

namespace job_pdf {

namespace {

constexpr const char* kFontName = "/JobPdfTextLayer";
// Codes run from 1 to kLastCode, and 0 is never handed out, so at most 65535 different characters
// get a code of their own.
constexpr std::uint16_t kLastCode = 0xFFFF;

// Drops C0 controls, DEL, C1 controls and anything past U+10FFFF.
bool Drawable(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c <= 0x10FFFF; }

std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
  return text;
}

// Characters beyond the Basic Multilingual Plane become a surrogate pair. For U+1F600, v is
// 0xF600, the high half is D83D and the low half is DE00, giving D83DDE00.
std::string Utf16Hex(char32_t c) {
  if (c < 0x10000) return Hex4(static_cast<unsigned>(c));
  const char32_t v = c - 0x10000;
  return Hex4(0xD800 + static_cast<unsigned>(v >> 10)) + Hex4(0xDC00 + static_cast<unsigned>(v & 0x3FF));
}

QPDFObjectHandle Name(const std::string& name) { return QPDFObjectHandle::newName(name); }
QPDFObjectHandle Int(long long v) { return QPDFObjectHandle::newInteger(v); }

}  // namespace

QPDFObjectHandle TextLayerFont::Font() {
  // Later calls return the same handle, so every page's resources point at one font object.
  if (font_.isInitialized()) return font_;
  // kFontName + 1 skips the leading slash of the PDF name.
  const std::string fontFile = BlankTrueTypeFont(std::string(kFontName + 1));
  QPDFObjectHandle file = QPDFObjectHandle::newStream(&pdf_, fontFile);
  // /Length1 records the length of the unencoded TrueType program, as PDF requires for an embedded
  // TrueType font.
  file.getDict().replaceKey("/Length1", Int(static_cast<long long>(fontFile.size())));

  QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
  descriptor.replaceKey("/Type", Name("/FontDescriptor"));
  descriptor.replaceKey("/FontName", Name(kFontName));
  descriptor.replaceKey("/Flags", Int(4));  // symbolic: its glyphs are not the standard Latin set
  descriptor.replaceKey("/FontBBox", QPDFObjectHandle::newArray({Int(0), Int(kBlankFontDescent),
                                                                 Int(kBlankFontAdvance), Int(kBlankFontAscent)}));
  descriptor.replaceKey("/ItalicAngle", Int(0));
  descriptor.replaceKey("/Ascent", Int(kBlankFontAscent));
  descriptor.replaceKey("/Descent", Int(kBlankFontDescent));
  descriptor.replaceKey("/CapHeight", Int(700));
  descriptor.replaceKey("/StemV", Int(80));
  descriptor.replaceKey("/FontFile2", file);

  QPDFObjectHandle systemInfo = QPDFObjectHandle::newDictionary();
  systemInfo.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
  systemInfo.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
  systemInfo.replaceKey("/Supplement", Int(0));

  // Created empty here and filled by Finish, once every code is known.
  codeToGlyph_ = QPDFObjectHandle::newStream(&pdf_);
  QPDFObjectHandle glyphs = QPDFObjectHandle::newDictionary();
  glyphs.replaceKey("/Type", Name("/Font"));
  glyphs.replaceKey("/Subtype", Name("/CIDFontType2"));
  glyphs.replaceKey("/BaseFont", Name(kFontName));
  glyphs.replaceKey("/CIDSystemInfo", systemInfo);
  glyphs.replaceKey("/FontDescriptor", pdf_.makeIndirectObject(descriptor));
  glyphs.replaceKey("/DW", Int(kBlankFontAdvance));
  glyphs.replaceKey("/CIDToGIDMap", codeToGlyph_);

  toUnicode_ = QPDFObjectHandle::newStream(&pdf_);
  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", Name("/Font"));
  font.replaceKey("/Subtype", Name("/Type0"));
  font.replaceKey("/BaseFont", Name(kFontName));
  // With Identity-H, each two-byte element of a string is a CID equal to its code.
  font.replaceKey("/Encoding", Name("/Identity-H"));
  font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({pdf_.makeIndirectObject(glyphs)}));
  font.replaceKey("/ToUnicode", toUnicode_);
  font_ = pdf_.makeIndirectObject(font);
  return font_;
}

// Each code is written big-endian, so the first new character, code 1, becomes bytes 00 01.
std::string TextLayerFont::Codes(const std::u32string& text) {
  std::string bytes;
  for (char32_t c : text) {
    if (!Drawable(c)) continue;
    auto found = codes_.find(c);
    if (found == codes_.end()) {
      // A document with more different characters than codes shows the rest as U+FFFD.
      if (characters_.size() >= kLastCode) {
        // Once every code is taken, an unseen character borrows the U+FFFD code. If U+FFFD itself
        // has no code by then, it is dropped, which also ends the recursion.
        if (c == U'\uFFFD') continue;
        bytes += Codes(U"\uFFFD");
        continue;
      }
      characters_.push_back(c);
      // The new code is the new count, which keeps the rule that characters_[i] has code i + 1.
      found = codes_.emplace(c, static_cast<std::uint16_t>(characters_.size())).first;
    }
    bytes += static_cast<char>(found->second >> 8);
    bytes += static_cast<char>(found->second & 0xFF);
  }
  return bytes;
}

void TextLayerFont::Finish() {
  // No font object means no page asked for one, so there are no streams to fill.
  if (!font_.isInitialized()) return;
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // At most 100 entries to a block.
  for (std::size_t from = 0; from < characters_.size(); from += 100) {
    const std::size_t to = std::min(characters_.size(), from + 100);
    cmap += std::to_string(to - from) + " beginbfchar\n";
    for (std::size_t i = from; i < to; ++i) {
      // Code i + 1 maps to characters_[i], written as UTF-16BE.
      cmap += "<" + Hex4(static_cast<unsigned>(i + 1)) + "> <" + Utf16Hex(characters_[i]) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  toUnicode_.replaceStreamData(cmap, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());

  // Every code draws the blank glyph 1.
  std::string map(2 * (characters_.size() + 1), '\0');
  // The map holds one big-endian glyph index per CID, starting from CID 0. CID 0 keeps glyph 0,
  // and each used code gets glyph 1 through its low byte.
  for (std::size_t code = 1; code <= characters_.size(); ++code) map[2 * code + 1] = 1;
  codeToGlyph_.replaceStreamData(map, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

}  // namespace job_pdf
