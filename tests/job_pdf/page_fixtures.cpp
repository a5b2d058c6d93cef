/*
 * Builds the page files the job PDF tests feed in: JPEGs compressed by libjpeg from a fixed
 * gradient, TIFFs written by libtiff, and one-page PDFs from the simulator. TiffSamples is the one
 * place that decides what a TIFF page holds. WriteTiff takes its rows, which run top to bottom
 * with 16-bit samples high byte first, and turns them into what libtiff and the fixture ask for:
 * native 16-bit order, reversed rows, zero-padded tiles. The comparisons of a written PDF can then
 * check its image against the same samples. DamageLastBlock and TiffClaiming make TIFFs meant to
 * fail, one by spoiling a written file in place, the other by building the bytes by hand.
 */
#include "tests/job_pdf/page_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <tiffio.h>

#include "simulator/pdf_page.h"

namespace job_pdf_test {

std::string MakeJpeg(const JpegFixture& fixture) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_create_compress(&cinfo);
  // jpeg_mem_dest allocates the output buffer itself and fills in buffer and size when compression
  // finishes, which is why the buffer is copied into a string and then released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = fixture.width;
  cinfo.image_height = fixture.height;
  cinfo.input_components = fixture.components;
  cinfo.in_color_space = fixture.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // in_color_space has to be set before jpeg_set_defaults, which chooses its defaults from it. The
  // JFIF and density fields are set after it, since the defaults would overwrite them.
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = fixture.jfif ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(fixture.densityUnit);
  cinfo.X_density = static_cast<UINT16>(fixture.densityX);
  cinfo.Y_density = static_cast<UINT16>(fixture.densityY);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(fixture.width) * fixture.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // A byte depends only on its position in the row and the row number, so the same fixture
    // always gives the same file. For example, byte 2 of row 1 is 2*7 + 1*13 = 27.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>((i * 7 + cinfo.next_scanline * 13) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::vector<unsigned char> TiffSamples(const TiffFixture& fixture, int page) {
  // Rows are rounded up to whole bytes. With 37 pixels of one sample, a 1-bit row takes (37+7)/8 =
  // 5 bytes and a 16-bit row takes 74.
  const size_t rowBytes = (static_cast<size_t>(fixture.width) * fixture.samples * fixture.bits + 7) / 8;
  std::vector<unsigned char> out(rowBytes * fixture.height, 0);
  for (std::uint32_t y = 0; y < fixture.height; ++y) {
    unsigned char* row = out.data() + y * rowBytes;
    for (std::uint32_t x = 0; x < fixture.width; ++x) {
      for (int s = 0; s < fixture.samples; ++s) {
        const unsigned v = (x * 31 + y * 17 + s * 85 + page * 40) & 0xFFFF;
        const size_t index = static_cast<size_t>(x) * fixture.samples + s;
        if (fixture.bits == 1) {
          // A 1-bit page sets bits most significant first, in stripes three pixels wide and two
          // rows high, and each page shifts the pattern by one. The vector starts zeroed, so the
          // other bits and the row padding stay clear.
          if (((x / 3 + y / 2 + page) % 2) == 1) row[index / 8] |= static_cast<unsigned char>(0x80 >> (index % 8));
        } else if (fixture.bits == 8) {
          row[index] = static_cast<unsigned char>(v & 0xFF);
        } else {
          // A 16-bit sample is spread over the full range and stored high byte first. For example,
          // v = 31 gives 7781, stored as 0x1E then 0x65.
          const unsigned wide = (v * 251) & 0xFFFF;
          row[index * 2] = static_cast<unsigned char>(wide >> 8);
          row[index * 2 + 1] = static_cast<unsigned char>(wide & 0xFF);
        }
      }
    }
  }
  return out;
}

void WriteTiff(const std::string& path, const TiffFixture& fixture) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path);
  const size_t rowBytes = (static_cast<size_t>(fixture.width) * fixture.samples * fixture.bits + 7) / 8;
  // Every pass sets all the tags again, because the TIFFWriteDirectory at the end of the pass
  // closes that page and the next page starts from an empty directory.
  for (int page = 0; page < fixture.pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, fixture.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, fixture.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, fixture.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, fixture.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, fixture.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, fixture.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fixture.fillOrder);
    if (fixture.tileSize) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, fixture.tileSize);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, fixture.tileSize);
    } else {
      // With rowsPerStrip left at 0, the strip is as tall as the image, so the page is one strip.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, fixture.rowsPerStrip ? fixture.rowsPerStrip : fixture.height);
    }
    if (fixture.xres > 0) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, fixture.xres);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, fixture.yres);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, fixture.resolutionUnit);
    }
    if (fixture.photometric == PHOTOMETRIC_PALETTE) {
      // The colormap needs an entry for each of the 2^bits indexes. Multiplying by 0x0101 widens
      // an 8-bit index to 16 bits, so index 255 becomes 65535 and the three equal channels form a
      // grey ramp.
      std::vector<uint16_t> ramp(1u << fixture.bits);
      for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i * 0x0101);
      TIFFSetField(tif, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data());
    }
    if (fixture.bottomUp) TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
    if (fixture.pages > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, fixture.pages);
    }
    std::vector<unsigned char> samples = TiffSamples(fixture, page);
    if (fixture.bits == 16) {  // libtiff takes samples in the machine's order
      for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        // Each big-endian pair from TiffSamples is put back together as a value and copied over
        // the same two bytes.
        const uint16_t v = static_cast<uint16_t>((samples[i] << 8) | samples[i + 1]);
        std::memcpy(&samples[i], &v, 2);
      }
    }
    if (fixture.bottomUp) {
      std::vector<unsigned char> stored;
      // Rows are copied last to first, so the file stores the bottom row first while TiffSamples
      // still describes the picture top to bottom.
      for (std::uint32_t y = fixture.height; y-- > 0;)
        stored.insert(stored.end(), samples.begin() + y * rowBytes, samples.begin() + (y + 1) * rowBytes);
      samples = stored;
    }
    if (fixture.tileSize) {
      // Whole tiles, zero beyond the image's right and bottom edges.
      const size_t tileRowBytes = static_cast<size_t>(fixture.tileSize) * fixture.samples * fixture.bits / 8;
      std::vector<unsigned char> tile(tileRowBytes * fixture.tileSize);
      for (std::uint32_t y = 0; y < fixture.height; y += fixture.tileSize) {
        for (std::uint32_t x = 0; x < fixture.width; x += fixture.tileSize) {
          std::fill(tile.begin(), tile.end(), 0);
          const size_t from = static_cast<size_t>(x) * fixture.samples * fixture.bits / 8;
          // A tile at the right edge copies only what is left of the row. With width 37, 8-bit
          // samples and 16-pixel tiles, the tile at x = 32 takes 5 bytes per row and the rest
          // stays zero. The loop over r also stops at the bottom edge.
          const size_t take = std::min(tileRowBytes, rowBytes - from);
          for (std::uint32_t r = 0; r < fixture.tileSize && y + r < fixture.height; ++r) {
            std::memcpy(tile.data() + r * tileRowBytes, samples.data() + (y + r) * rowBytes + from, take);
          }
          if (TIFFWriteTile(tif, tile.data(), x, y, 0, 0) < 0) throw std::runtime_error("cannot write a TIFF tile");
        }
      }
    } else {
      for (std::uint32_t y = 0; y < fixture.height; ++y) {
        if (TIFFWriteScanline(tif, samples.data() + y * rowBytes, y, 0) < 0) {
          throw std::runtime_error("cannot write a TIFF row");
        }
      }
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

void DamageLastBlock(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) throw std::runtime_error("cannot read " + path);
  const bool tiled = TIFFIsTiled(tif);
  // Only the last strip or tile is touched, so every block before it still decodes.
  const uint32_t blocks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t* offsets = nullptr;
  TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
  // If no offsets are found the result is 0, and the function throws instead of writing over the
  // start of the file.
  const uint64_t last = offsets ? offsets[blocks - 1] : 0;
  TIFFClose(tif);
  if (last == 0) throw std::runtime_error("no image data in " + path);
  // Deflate's and LZW's first bytes say how to read the rest: spoilt, nothing after them reads.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) throw std::runtime_error("cannot change " + path);
  // After TIFFClose, the change is made with plain file I/O: four 0xFF bytes are written over the
  // start of that block's compressed data.
  std::fseek(file, static_cast<long>(last), SEEK_SET);
  const unsigned char junk[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::fwrite(junk, 1, sizeof junk, file);
  std::fclose(file);
}

std::string TiffClaiming(std::uint32_t width, std::uint32_t height) {
  std::string bytes("II*\0", 4);
  // Values are written low byte first, to match the little-endian header.
  const auto put16 = [&](unsigned v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(8);  // the directory follows the header
  struct Entry {
    unsigned tag, type;
    std::uint32_t value;
  };
  // The data follows the header and the one directory right away: 8 header bytes, a 2-byte entry
  // count, 8 entries of 12 bytes and a 4-byte next-directory offset, 110 bytes in all.
  const std::uint32_t dataAt = 8 + 2 + 8 * 12 + 4;
  const Entry entries[] = {
      {256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
      {273, 4, dataAt}, {278, 4, height}, {279, 4, 16},
  };
  put16(sizeof entries / sizeof entries[0]);
  for (const Entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    // A type 3 entry holds a 16-bit value padded to four bytes. The other entries hold a 32-bit
    // value.
    if (e.type == 3) {
      put16(e.value);
      put16(0);
    } else {
      put32(e.value);
    }
  }
  put32(0);  // no further directory
  // Only 16 data bytes follow, whatever width and height are claimed, so the file stays small
  // however large the claim is.
  bytes.append(16, '\x80');
  return bytes;
}

std::string MakePdf(long pageNumber) { return sim::PdfPage(pageNumber, 0)->Bytes(); }

}  // namespace job_pdf_test
