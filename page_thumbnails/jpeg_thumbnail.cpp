/*
 * Decodes a JPEG into a thumbnail in three steps. It reads the header, lets libjpeg-turbo decode
 * at the smallest built-in scale not below the fitted size, then averages the result down through
 * AreaScaler. Grey and RGB rows go to the scaler as decoded. CMYK and YCCK rows are turned into
 * RGB one row at a time, and HasAdobeMarker decides whether their ink values are stored inverted.
 */
#include "page_thumbnails/jpeg_thumbnail.h"

#include <turbojpeg.h>

#include <memory>
#include <vector>

namespace page_thumbnails {

namespace {

// A decoded picture above this many pixels (after the decoder's own scaling) is refused: only
// a file claiming an absurd size gets there, and it must not cost the machine its memory.
constexpr long long kMaxDecodedPixels = 16LL * 1024 * 1024;

// Owns the decoder handle for one call and destroys it on every return path.
struct Decompressor {
  tjhandle handle = tjInitDecompress();
  ~Decompressor() {
    if (handle) tjDestroy(handle);
  }
};

// The smallest of the decoder's scales that still gives at least `fit` (no enlarging).
tjscalingfactor ChooseScale(int width, int height, BoxSize fit) {
  // Full size is the fallback when no reducing factor reaches the fit. Example: 2480 by 3508
  // fitted to 212 by 300 takes 1/8, giving 310 by 439, the smallest result still at least the fit.
  tjscalingfactor best{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    // Factors above one would enlarge, and the area scaler only shrinks.
    if (f.num > f.denom) continue;
    const int w = TJSCALED(width, f), h = TJSCALED(height, f);
    if (w < fit.width || h < fit.height) continue;
    if (static_cast<long long>(w) * h < static_cast<long long>(TJSCALED(width, best)) * TJSCALED(height, best)) best = f;
  }
  return best;
}

}  // namespace

bool HasAdobeMarker(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  // Walks the segments. Each has 0xFF, a marker byte, then a big-endian length that counts its own
  // two bytes but not the marker, hence the step of 2 + length.
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // the first scan, or the end
    const std::size_t length = (static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3];
    if (length < 2) return false;
    // The size check keeps the five compared bytes inside the buffer.
    if (marker == 0xEE && length >= 2 + 5 && at + 4 + 5 <= size &&
        std::string(reinterpret_cast<const char*>(data + at + 4), 5) == "Adobe")
      return true;
    at += 2 + length;
  }
  return false;
}

std::optional<RgbImage> JpegThumbnail(const std::uint8_t* data, std::size_t size, BoxSize box, std::string& error) {
  Decompressor decompressor;
  if (!decompressor.handle) {
    error = "the JPEG decoder could not be started";
    return std::nullopt;
  }
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  if (tjDecompressHeader3(decompressor.handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                          &colourSpace) != 0 ||
      width <= 0 || height <= 0) {
    error = std::string("JPEG: ") + tjGetErrorStr2(decompressor.handle);
    return std::nullopt;
  }
  const BoxSize fit = FitInside(width, height, box);
  const tjscalingfactor scale = ChooseScale(width, height, fit);
  const int scaledWidth = TJSCALED(width, scale), scaledHeight = TJSCALED(height, scale);
  // The cap applies after scaling, so a large JPEG the decoder shrinks by eight still passes.
  if (static_cast<long long>(scaledWidth) * scaledHeight > kMaxDecodedPixels) {
    error = "JPEG: " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large to show";
    return std::nullopt;
  }

  const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
  const bool grey = colourSpace == TJCS_GRAY;
  const int pixelFormat = cmyk ? TJPF_CMYK : grey ? TJPF_GRAY : TJPF_RGB;
  const int pixelSize = tjPixelSize[pixelFormat];
  // The buffer starts zero-filled, so rows a damaged stream never reaches stay black.
  std::vector<std::uint8_t> decoded(static_cast<std::size_t>(scaledWidth) * scaledHeight * pixelSize);
  // A non-fatal error counts as a warning, and the partly decoded picture is kept.
  if (tjDecompress2(decompressor.handle, data, static_cast<unsigned long>(size), decoded.data(), scaledWidth, 0,
                    scaledHeight, pixelFormat, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE | TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(decompressor.handle) == TJERR_FATAL) {
    error = std::string("JPEG: ") + tjGetErrorStr2(decompressor.handle);
    return std::nullopt;
  }

  AreaScaler scaler(scaledWidth, scaledHeight, fit);
  if (!cmyk) {
    for (int y = 0; y < scaledHeight; ++y) {
      const std::uint8_t* row = decoded.data() + static_cast<std::size_t>(y) * scaledWidth * pixelSize;
      grey ? scaler.AddGreyRow(y, row) : scaler.AddRgbRow(y, row);
    }
    return scaler.Finish();
  }
  // No colour management: ink amounts become light the simple way. YCCK always comes with
  // Adobe's marker, so inverted samples.
  const bool inverted = colourSpace == TJCS_YCCK || HasAdobeMarker(data, size);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(scaledWidth) * 3);
  for (int y = 0; y < scaledHeight; ++y) {
    const std::uint8_t* row = decoded.data() + static_cast<std::size_t>(y) * scaledWidth * 4;
    for (int x = 0; x < scaledWidth; ++x) {
      const std::uint8_t* ink = row + 4 * x;
      // k and paper are amounts of light, with 255 meaning no ink. For plain C = 0 and K = 128, k
      // = 127 and paper = 255, and the channel becomes (255 * 127 + 127) / 255 = 127.
      const int k = inverted ? ink[3] : 255 - ink[3];
      for (int c = 0; c < 3; ++c) {
        const int paper = inverted ? ink[c] : 255 - ink[c];
        rgb[3 * x + c] = static_cast<std::uint8_t>((paper * k + 127) / 255);
      }
    }
    scaler.AddRgbRow(y, rgb.data());
  }
  return scaler.Finish();
}

}  // namespace page_thumbnails
