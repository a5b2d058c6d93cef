#pragma once
// A TrueType font whose glyphs draw nothing: the invisible text layer needs a font to name
// and embed, never to show. Two glyphs, .notdef and one blank glyph half an em wide.
#include <string>

namespace job_pdf {

// Units per em of the font, its blank glyph's advance, its ascent and its descent (negative).
constexpr int kBlankFontUnitsPerEm = 1000;
constexpr int kBlankFontAdvance = 500;
constexpr int kBlankFontAscent = 800;
constexpr int kBlankFontDescent = -200;

// The font file, with `name` as its family and PostScript name.
std::string BlankTrueTypeFont(const std::string& name);

}  // namespace job_pdf
