#pragma once
// A page's invisible text layer as PDF operators: each word in text render mode 3 (neither
// filled nor stroked) on its line's baseline and stretched to its box, so that a viewer's search
// highlights the word where the image shows it and a selection copies it; a space between words
// spans the gap, so a copied line keeps its words apart.
#include <string>

#include "job_pdf/page_text.h"
#include "job_pdf/text_layer_font.h"

namespace job_pdf {

// Operators for `text` over an image shown `width` x `height` units from the origin, origin
// bottom left, in the font `fontName` of the page's resources. Empty when no word can be placed.
std::string TextLayerOperators(const PageText& text, double width, double height, const std::string& fontName,
                               TextLayerFont& font);

// UTF-8 as characters; each ill-formed sequence becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

}  // namespace job_pdf
