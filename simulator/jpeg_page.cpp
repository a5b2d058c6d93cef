/*
 * Encodes a PageRaster as a grayscale JPEG in memory through libjpeg. It can also pad a JPEG to a
 * target size by inserting comment segments right after the start-of-image marker. The padding is
 * handed to ImageLayout as a filler that computes each segment's header and text from the offset
 * alone, so no padded copy is built. JpegPage ties both together for a numbered page.
 */
#include "simulator/jpeg_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace sim {

namespace {

// A comment segment: marker FF FE, a two-byte length that counts itself, then text.
constexpr uint64_t kFullSegment = 2 + 65535;

// libjpeg's default error_exit ends the process; this replacement throws with libjpeg's message
// instead, so EncodeJpeg can release its state and rethrow.
void ThrowOnError(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  throw std::runtime_error(std::string("jpeg: ") + message);
}

}  // namespace

std::string EncodeJpeg(const PageRaster& raster, int quality, int dpi) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = ThrowOnError;
  // jpeg_mem_dest allocates and grows this buffer with malloc and reports its final length in
  // size, hence std::free below.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_create_compress(&cinfo);
  try {
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = raster.Width();
    cinfo.image_height = raster.Height();
    // One 8-bit sample per pixel: the raster is read as Width bytes per row, Height rows.
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // jpeg_set_defaults resets quality and density, so both are set after it; TRUE forces
    // baseline-compatible quantization tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&cinfo, TRUE);
    const uint8_t* pixels = raster.Pixels().data();
    while (cinfo.next_scanline < cinfo.image_height) {
      // Row n starts n * Width bytes in; libjpeg takes a non-const row pointer but only reads it.
      JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) * raster.Width());
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
  } catch (...) {
    // On any throw the compressor and any partly written buffer are released before rethrowing.
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw;
  }
  jpeg_destroy_compress(&cinfo);
  // The bytes are copied out before the malloc'd buffer is freed.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::shared_ptr<const ImageLayout> JpegPage(long pageNumber, uint64_t padTo) {
  return PaddedJpeg(EncodeJpeg(PageRaster::ForPage(pageNumber)), padTo);
}

std::shared_ptr<const ImageLayout> PaddedJpeg(std::string jpeg, uint64_t padTo) {
  // Already at or above the target: the JPEG is served unpadded as a one-part layout.
  if (padTo <= jpeg.size()) return std::make_shared<ImageLayout>(std::move(jpeg));

  uint64_t padding = padTo - jpeg.size();
  // The last segment needs room for its marker and length.
  const uint64_t rest = padding % kFullSegment;
  // A segment under 4 bytes cannot hold FF FE plus its length, so a remainder of 1 to 3 grows to
  // exactly 4, overshooting padTo by up to 3 bytes.
  if (rest > 0 && rest < 4) padding += 4 - rest;
  // Padding 70000 gives one full segment of 65537 bytes and a last one of 4463, whose length field
  // reads 4461.
  const uint64_t fullSegments = padding / kFullSegment;
  const uint64_t lastSegment = padding % kFullSegment;

  auto filler = [fullSegments, lastSegment](uint64_t offset, size_t n, char* out) {
    while (n > 0) {
      // Segment and position come from the offset alone, so reads of any size or order produce the
      // same bytes.
      const uint64_t segment = offset / kFullSegment;
      const uint64_t pos = offset % kFullSegment;
      const uint64_t size = segment < fullSegments ? kFullSegment : lastSegment;
      size_t run;
      if (pos < 4) {
        // The length counts itself and the text but not the FF FE marker; a full segment gives
        // 65535, the most two bytes hold.
        const uint64_t length = size - 2;
        const char header[4] = {static_cast<char>(0xFF), static_cast<char>(0xFE),
                                static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
        run = std::min<uint64_t>(n, 4 - pos);
        std::memcpy(out, header + pos, run);
      } else {
        run = std::min<uint64_t>(n, size - pos);
        // The padding text restarts at its beginning in each segment.
        FillPaddingText(pos - 4, run, out);
      }
      offset += run;
      out += run;
      n -= run;
    }
  };
  // Decoders expect FF D8 first, so the comment segments go between it and the rest of the file.
  std::string head = jpeg.substr(0, 2);  // the start-of-image marker
  std::string tail = jpeg.substr(2);
  return std::make_shared<ImageLayout>(std::move(head), padding, filler, std::move(tail));
}

}  // namespace sim
