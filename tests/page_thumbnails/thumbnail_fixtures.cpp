/*
 * Builds small test pages of known colours and measures colours back. MakeJpeg fills a packed
 * pixel buffer, with one colour left of the middle column and another right of it, and compresses
 * it with TurboJPEG into an in-memory string. WriteTiff writes one libtiff directory per TiffPage,
 * scanline by scanline, in vector order. MeanOf averages the RGB samples of a column range of a
 * decoded picture, so tests can compare it with the colours the writers used. The functions share
 * no state, and each writer opens its own library handle.
 */
#include "tests/page_thumbnails/thumbnail_fixtures.h"

#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace thumbnails_test {

// Columns below width / 2 take left and the rest take right, so with width 5, columns 0 and 1 are
// left and columns 2 to 4 are right.
std::string MakeJpeg(JpegKind kind, int width, int height, Rgb left, Rgb right) {
  const bool cmyk = kind == JpegKind::Cmyk, grey = kind == JpegKind::Grey;
  // Baseline and Progressive both use RGB samples and differ only in the flags below; TurboJPEG's
  // size table gives 1 sample per pixel for grey, 3 for RGB and 4 for CMYK.
  const int pixelFormat = cmyk ? TJPF_CMYK : grey ? TJPF_GRAY : TJPF_RGB;
  const int size = tjPixelSize[pixelFormat];
  // The first factor is cast to size_t so the whole product is computed in size_t rather than int.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * size);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = x < width / 2 ? left : right;
      unsigned char* p = pixels.data() + (static_cast<size_t>(y) * width + x) * size;
      if (grey) {
        // Grey pages take only the red value of each colour.
        p[0] = static_cast<unsigned char>(c.r);
      } else if (cmyk) {
        // Inverted ink with no black: the stored sample is the light that stays.
        p[0] = static_cast<unsigned char>(c.r);
        p[1] = static_cast<unsigned char>(c.g);
        p[2] = static_cast<unsigned char>(c.b);
        p[3] = 255;
      } else {
        p[0] = static_cast<unsigned char>(c.r);
        p[1] = static_cast<unsigned char>(c.g);
        p[2] = static_cast<unsigned char>(c.b);
      }
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  const int flags = kind == JpegKind::Progressive ? TJFLAG_PROGRESSIVE : 0;
  // Grey is coded without chroma subsampling; the other kinds use 4:2:0, which halves colour
  // resolution both ways and softens the colour edge at the middle column.
  const int sampling = grey ? TJSAMP_GRAY : TJSAMP_420;
  // Pitch 0 makes TurboJPEG take each row as width times the pixel size, which matches the packed
  // buffer; quality is fixed at 95, and TurboJPEG allocates the output.
  const int rc = tjCompress2(handle, pixels.data(), width, 0, height, pixelFormat, &jpeg, &jpegSize, sampling, 95, flags);
  // An empty string stands for failure, so the buffer and handle are released before the exception
  // is thrown.
  std::string out = rc == 0 ? std::string(reinterpret_cast<const char*>(jpeg), jpegSize) : std::string();
  tjFree(jpeg);
  tjDestroy(handle);
  if (out.empty()) throw std::runtime_error("tjCompress2 failed");
  return out;
}

void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("TIFFOpen failed");
  for (const TiffPage& page : pages) {
    // The tags are set again for every page, because each TIFFWriteDirectory starts a new
    // directory.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(page.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(page.samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(page.photometric));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(page.compression));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A rowsPerStrip of 0 or less puts the whole page in one strip, so a 120-row page gets a
    // single strip of 120 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 static_cast<std::uint32_t>(page.rowsPerStrip > 0 ? page.rowsPerStrip : page.height));
    if (page.reduced) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    if (page.bottomUp) TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
    // Bytes per row are rounded up: a 1-bit grey row 160 wide takes 20 bytes, and one 161 wide
    // takes (161 + 7) / 8 = 21.
    const tmsize_t rowBytes = (static_cast<tmsize_t>(page.width) * page.samples * page.bits + 7) / 8;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < page.height; ++y) {
      // The row is cleared each time because 1-bit samples are ORed in, and bits from the previous
      // row would otherwise remain.
      std::fill(row.begin(), row.end(), 0);
      // y is the storage order and shownRow the displayed row: with bottomUp on a 120-row page,
      // stored row 0 is shown row 119, which is in the lower half (119 >= 60).
      const int shownRow = page.bottomUp ? page.height - 1 - y : y;
      const bool lower = page.lowerHalf && shownRow >= page.height / 2;
      for (int x = 0; x < page.width; ++x) {
        const Rgb c = lower ? *page.lowerHalf : x < page.width / 2 ? page.left : page.right;
        // With one sample per pixel, only values[0], the red, is read.
        const int values[3] = {c.r, c.g, c.b};
        for (int s = 0; s < page.samples; ++s) {
          const size_t i = static_cast<size_t>(x) * page.samples + s;
          const int v = values[s];
          if (page.bits == 1) {
            // White is one with black-is-zero, zero with white-is-zero.
            const bool white = v >= 128;
            // Bits are packed most significant first, so sample 9 sets 0x40 in byte 1; a white
            // sample sets its bit only under black-is-zero, and a black sample only otherwise.
            if (white == (page.photometric == PHOTOMETRIC_MINISBLACK)) row[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
          } else if (page.bits == 8) {
            // White-is-zero stores 255 - v, so grey 90 is stored as 165 and a correct reader shows
            // 90 again.
            row[i] = static_cast<unsigned char>(page.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v);
          } else {  // 16 bits, native order as libtiff expects
            // Multiplying by 257 stretches 0..255 onto 0..65535: 255 becomes 65535 and 90 becomes
            // 23130.
            const std::uint16_t wide = static_cast<std::uint16_t>(v * 257);
            std::memcpy(&row[2 * i], &wide, 2);
          }
        }
      }
      if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0) throw std::runtime_error("TIFFWriteScanline failed");
    }
    // Closing the directory here makes the next TiffPage a separate page of the same file.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// Each channel is the truncated integer mean, so two pixels of 0 and 255 give 127; when x0 >= x1
// or the image has no rows, count stays 0 and black is returned.
Rgb MeanOf(const page_thumbnails::RgbImage& image, int x0, int x1) {
  long long sum[3] = {0, 0, 0};
  long long count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = image.At(x, y);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  }
  if (count == 0) return {};
  return {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count)};
}

}  // namespace thumbnails_test
