#pragma once
// One-page PDF documents written by hand: "Page N" as real text in a standard font,
// grey bars for lines of text.
#include <cstdint>
#include <memory>

#include "simulator/image_layout.h"

namespace sim {

// Padding, when asked for, is an unreferenced stream object before the cross-reference
// table, so the file stays a valid PDF of at least `padTo` bytes.
std::shared_ptr<const ImageLayout> PdfPage(long pageNumber, uint64_t padTo);

}  // namespace sim
