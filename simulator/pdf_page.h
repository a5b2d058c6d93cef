#pragma once
// One-page PDF documents written by hand: "Page N" as real text in a standard font with
// grey bars for lines of text, or a scanned picture.
#include <cstdint>
#include <memory>
#include <string>

#include "simulator/image_layout.h"

namespace sim {

// Padding, when asked for, is an unreferenced stream object before the cross-reference
// table, so the file stays a valid PDF of at least `padTo` bytes.
std::shared_ptr<const ImageLayout> PdfPage(long pageNumber, uint64_t padTo);

// A letter-size page that is one scanned grey picture (a baseline JPEG of `width` x `height`
// pixels, embedded as it is), padded as above.
std::shared_ptr<const ImageLayout> ScannedPdfPage(const std::string& jpeg, int width, int height, uint64_t padTo);

}  // namespace sim
