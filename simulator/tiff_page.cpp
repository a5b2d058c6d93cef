/*
 * Builds a little-endian baseline TIFF from a page raster. The layout is an 8-byte header, one
 * directory of twelve entries, a single resolution rational shared by X and Y, then the raw 8-bit
 * pixels in one strip. EncodeTiff computes every offset before writing anything. TiffPage encodes
 * a page's raster, and PaddedTiff wraps the bytes in an ImageLayout, giving it a padding length
 * only when the target size is larger than the file.
 */
#include "simulator/tiff_page.h"

#include <vector>

namespace sim {

namespace {

// Low byte first, as the "II" byte order written at the start of the header requires.
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// All entries are written with a count of 1. A SHORT or LONG value therefore fits in the 4-byte
// value field, while a RATIONAL entry holds an offset to its 8 bytes.
struct Entry {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL
  uint32_t value;
};

}  // namespace

std::string EncodeTiff(const PageRaster& raster, int dpi) {
  const uint32_t width = raster.Width(), height = raster.Height();
  // One byte per pixel, because BitsPerSample is 8 and SamplesPerPixel is 1.
  const uint32_t dataSize = width * height;
  const std::vector<Entry> entries = {
      {256, 4, width},         // ImageWidth
      {257, 4, height},        // ImageLength
      {258, 3, 8},             // BitsPerSample
      {259, 3, 1},             // Compression: none
      {262, 3, 1},             // PhotometricInterpretation: black is zero
      {273, 4, 0},             // StripOffsets (filled below)
      {277, 3, 1},             // SamplesPerPixel
      {278, 4, height},        // RowsPerStrip: one strip
      {279, 4, dataSize},      // StripByteCounts
      {282, 5, 0},             // XResolution (rational, filled below)
      {283, 5, 0},             // YResolution
      {296, 3, 2},             // ResolutionUnit: inch
  };
  const uint32_t ifdOffset = 8;
  // The entry count (2 bytes), 12 bytes per entry and the 4-byte next-directory offset. With 12
  // entries that is 2+144+4 = 150, so the rational sits at 158 and the pixels start at 166.
  const uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  const uint32_t rationalOffset = ifdOffset + ifdSize;  // dpi/1, shared by X and Y
  const uint32_t dataOffset = rationalOffset + 8;

  std::string out = "II";
  Put16(out, 42);
  Put32(out, ifdOffset);
  Put16(out, static_cast<uint16_t>(entries.size()));
  for (const Entry& e : entries) {
    Put16(out, e.tag);
    Put16(out, e.type);
    Put32(out, 1);
    uint32_t value = e.value;
    // The strip offset and both resolutions are only known after the layout is computed, so they
    // are set here rather than in the table. Both RATIONAL entries point at the same 8 bytes.
    if (e.tag == 273) value = dataOffset;
    if (e.type == 5) value = rationalOffset;
    // A SHORT fills the first two bytes of the value field, followed by two zero bytes.
    if (e.type == 3) {
      Put16(out, static_cast<uint16_t>(value));
      Put16(out, 0);
    } else {
      Put32(out, value);
    }
  }
  Put32(out, 0);  // no further image
  // The shared rational dpi/1, written at rationalOffset right after the directory's terminating
  // zero.
  Put32(out, static_cast<uint32_t>(dpi));
  Put32(out, 1);
  out.append(reinterpret_cast<const char*>(raster.Pixels().data()), dataSize);
  return out;
}

std::shared_ptr<const ImageLayout> TiffPage(long pageNumber, uint64_t padTo) {
  return PaddedTiff(EncodeTiff(PageRaster::ForPage(pageNumber)), padTo);
}

std::shared_ptr<const ImageLayout> PaddedTiff(std::string tiff, uint64_t padTo) {
  // A target at or below the file's size leaves the TIFF as it is, with no padding.
  if (padTo <= tiff.size()) return std::make_shared<ImageLayout>(std::move(tiff));
  const uint64_t padding = padTo - tiff.size();
  return std::make_shared<ImageLayout>(std::move(tiff), padding, FillPaddingText, std::string());
}

}  // namespace sim
