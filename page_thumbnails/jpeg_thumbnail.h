#pragma once
// JPEG through libjpeg-turbo's scaled decoding: the decoder itself shrinks by up to 8 (it
// skips most of the inverse DCT work), and the area scaler does the rest.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "page_thumbnails/rgb_image.h"

namespace page_thumbnails {

// The picture fitted into `box`; nothing (and `error` set) when the bytes cannot be decoded.
// Damage the decoder gets past with a warning (a truncated file, say) still gives the picture
// it decoded, as a viewer shows it.
std::optional<RgbImage> JpegThumbnail(const std::uint8_t* data, std::size_t size, BoxSize box, std::string& error);

// Whether the stream carries Adobe's APP14 marker before its first scan: CMYK samples are
// then stored inverted, as Adobe's programs write them.
bool HasAdobeMarker(const std::uint8_t* data, std::size_t size);

}  // namespace page_thumbnails
