#pragma once
// Whole-image checks of the kinds the scanner sends. Each returns false with a reason when the
// body is cut, damaged or not of that kind.
#include <string>

#include "page_verdict/byte_source.h"

namespace page_verdict {

bool LooksLikeJpeg(ByteSource& body);
bool LooksLikeTiff(ByteSource& body);
bool LooksLikePdf(ByteSource& body);

// From the start-of-image marker through the marker segments and entropy-coded data to the
// end-of-image marker that really ends it; anything after that marker is padding.
bool WholeJpeg(ByteSource& body, std::string& why);
// Header, the chain of image file directories, and every strip or tile inside the file
// (classic TIFF and BigTIFF, either byte order).
bool WholeTiff(ByteSource& body, std::string& why);
// "%PDF-" at the start and "%%EOF" at the end, white space after it allowed.
bool WholePdf(ByteSource& body, std::string& why);

}  // namespace page_verdict
