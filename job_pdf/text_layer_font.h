#pragma once
// The one font all invisible text layers of a document share: a Type 0 font with two-byte codes
// handed out per character as words come, a ToUnicode map that turns each code back into its
// character for search and copy, and the blank TrueType font embedded once.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace job_pdf {

class TextLayerFont {
 public:
  explicit TextLayerFont(QPDF& pdf) : pdf_(pdf) {}

  // The font dictionary, made on the first call.
  QPDFObjectHandle Font();
  // The codes of `text` as the bytes of a PDF string; characters no text can hold (controls)
  // are left out.
  std::string Codes(const std::u32string& text);
  // Writes the maps of every code handed out. Call once all pages are added, before writing.
  void Finish();
  bool Used() const { return font_.isInitialized(); }

 private:
  QPDF& pdf_;
  QPDFObjectHandle font_;
  QPDFObjectHandle toUnicode_;
  QPDFObjectHandle codeToGlyph_;
  std::map<char32_t, std::uint16_t> codes_;
  std::vector<char32_t> characters_;  // the character of code i + 1
};

}  // namespace job_pdf
