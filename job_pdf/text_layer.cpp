/*
 * Turns a page's recognised words into the operators of an invisible text layer.
 * TextLayerOperators scales each word box from image pixels to page units, asks the shared
 * TextLayerFont for two-byte codes, sets one font size per line from the line's combined
 * top-to-bottom span, and places each word with a text matrix and a horizontal scale so its run of
 * equal glyph advances covers its box. A space stretched over each gap follows every word but the
 * last. DecodeUtf8 supplies the characters that Codes turns into codes, and the font's Finish must
 * run after the last page so every code handed out here is mapped.
 */
#include "job_pdf/text_layer.h"

#include <algorithm>
#include <cmath>

#include <qpdf/QUtil.hh>

#include "job_pdf/blank_font.h"

namespace job_pdf {

namespace {

// Where the baseline sits in a line's box, from its bottom, as a share of the font size: the
// blank font's descent, so the box a viewer draws from ascent and descent is the line's box.
constexpr double kDescentShare = -static_cast<double>(kBlankFontDescent) / kBlankFontUnitsPerEm;
// The width of one glyph as a share of the font size; a word of n glyphs is n times this times the
// size wide before Tz scaling.
constexpr double kAdvanceShare = static_cast<double>(kBlankFontAdvance) / kBlankFontUnitsPerEm;
// Below this a size or a width is a rounding error, not a word.
constexpr double kSmallest = 0.01;

std::string Number(double v) { return QUtil::double_to_string(v, 3); }

// Each byte becomes two upper-case hex digits inside angle brackets, a PDF hex string; for
// example, code bytes 0x00 0x01 become <0001>.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex = "<";
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 0xF];
  }
  return hex + ">";
}

struct Placed {
  std::string codes;
  double left;
  double right;
};

}  // namespace

// Lead bytes that match no branch (C0, C1, F5 to FF, or a stray continuation byte) leave length at
// 0, so that one byte becomes U+FFFD. For a valid sequence such as E2 82 AC, c goes 0x2, then
// 0x82, then 0x20AC. A sequence cut short by a non-continuation byte consumes only the bytes
// before it.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80) {
      out += lead;
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    int taken = 1;
    bool good = length > 0;
    for (; good && taken < length; ++taken) {
      if (i + taken >= text.size() || (static_cast<unsigned char>(text[i + taken]) & 0xC0) != 0x80) {
        good = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogate halves are rejected only after all their
    // continuation bytes are read, so the whole sequence becomes a single U+FFFD.
    if (good && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) good = false;
    out += good ? c : U'\uFFFD';
    i += std::max(taken, 1);
  }
  return out;
}

std::string TextLayerOperators(const PageText& text, double width, double height, const std::string& fontName,
                               TextLayerFont& font) {
  // The negated comparisons also reject NaN, so a missing or broken size yields no layer.
  if (!(text.imageWidth > 0) || !(text.imageHeight > 0) || !(width > 0) || !(height > 0)) return "";
  const double sx = width / text.imageWidth;
  const double sy = height / text.imageHeight;
  std::string ops;
  for (const TextLine& line : text.lines) {
    std::vector<Placed> words;
    double top = 0, bottom = 0;
    for (const PlacedWord& word : line.words) {
      // Words with an empty or inverted box, or with any non-finite edge, are skipped before they
      // can widen the line.
      if (!(word.right - word.left > 0) || !(word.bottom - word.top > 0) || !std::isfinite(word.left) ||
          !std::isfinite(word.right) || !std::isfinite(word.top) || !std::isfinite(word.bottom)) {
        continue;
      }
      std::string codes = font.Codes(DecodeUtf8(word.text));
      // A word made only of undrawable characters has no codes, so it adds nothing to the line's
      // span.
      if (codes.empty()) continue;
      top = words.empty() ? word.top : std::min(top, word.top);
      bottom = words.empty() ? word.bottom : std::max(bottom, word.bottom);
      words.push_back({std::move(codes), word.left * sx, word.right * sx});
    }
    const double size = (bottom - top) * sy;
    if (words.empty() || size < kSmallest) continue;
    // The PDF y axis points up, so the line's bottom edge becomes height - bottom * sy before the
    // descent share moves the baseline.
    const double baseline = height - bottom * sy + kDescentShare * size;
    const std::string space = font.Codes(U" ");
    ops += "/" + fontName + " " + Number(size) + " Tf\n";
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Placed& word = words[i];
      // codes holds two bytes per glyph, so size()/2 is the glyph count. stretch is the Tz
      // percentage that makes those advances span the box: a 100-unit box over a natural width of
      // 50 gives 200.
      const double natural = static_cast<double>(word.codes.size() / 2) * kAdvanceShare * size;
      const double stretch = std::max(word.right - word.left, kSmallest) / natural * 100;
      ops += Number(stretch) + " Tz 1 0 0 1 " + Number(word.left) + " " + Number(baseline) + " Tm " + Hex(word.codes) +
             " Tj\n";
      if (i + 1 < words.size()) {
        const double gap = std::max(words[i + 1].left - word.right, kSmallest);
        // The space gets its own Tz so it fills the gap to the next word. Touching or overlapping
        // words still get a gap of kSmallest. The next word's Tm then puts it back at its own left
        // edge.
        ops += Number(gap / (kAdvanceShare * size) * 100) + " Tz " + Hex(space) + " Tj\n";
      }
    }
  }
  if (ops.empty()) return "";
  // Render mode 3 is set once for the whole block, and every line shares the single BT/ET pair.
  return "BT\n3 Tr\n" + ops + "ET\n";
}

}  // namespace job_pdf
