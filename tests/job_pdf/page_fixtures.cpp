#include "tests/job_pdf/page_fixtures.h"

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
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = fixture.width;
  cinfo.image_height = fixture.height;
  cinfo.input_components = fixture.components;
  cinfo.in_color_space = fixture.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = fixture.jfif ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(fixture.densityUnit);
  cinfo.X_density = static_cast<UINT16>(fixture.densityX);
  cinfo.Y_density = static_cast<UINT16>(fixture.densityY);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(fixture.width) * fixture.components);
  while (cinfo.next_scanline < cinfo.image_height) {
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
  const size_t rowBytes = (static_cast<size_t>(fixture.width) * fixture.samples * fixture.bits + 7) / 8;
  std::vector<unsigned char> out(rowBytes * fixture.height, 0);
  for (std::uint32_t y = 0; y < fixture.height; ++y) {
    unsigned char* row = out.data() + y * rowBytes;
    for (std::uint32_t x = 0; x < fixture.width; ++x) {
      for (int s = 0; s < fixture.samples; ++s) {
        const unsigned v = (x * 31 + y * 17 + s * 85 + page * 40) & 0xFFFF;
        const size_t index = static_cast<size_t>(x) * fixture.samples + s;
        if (fixture.bits == 1) {
          if (((x / 3 + y / 2 + page) % 2) == 1) row[index / 8] |= static_cast<unsigned char>(0x80 >> (index % 8));
        } else if (fixture.bits == 8) {
          row[index] = static_cast<unsigned char>(v & 0xFF);
        } else {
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
  for (int page = 0; page < fixture.pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, fixture.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, fixture.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, fixture.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, fixture.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, fixture.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, fixture.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fixture.fillOrder);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, fixture.rowsPerStrip ? fixture.rowsPerStrip : fixture.height);
    if (fixture.xres > 0) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, fixture.xres);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, fixture.yres);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, fixture.resolutionUnit);
    }
    if (fixture.photometric == PHOTOMETRIC_PALETTE) {
      std::vector<uint16_t> ramp(1u << fixture.bits);
      for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i * 0x0101);
      TIFFSetField(tif, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data());
    }
    if (fixture.pages > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, fixture.pages);
    }
    std::vector<unsigned char> samples = TiffSamples(fixture, page);
    for (std::uint32_t y = 0; y < fixture.height; ++y) {
      std::vector<unsigned char> row(samples.begin() + y * rowBytes, samples.begin() + (y + 1) * rowBytes);
      if (fixture.bits == 16) {  // libtiff takes samples in the machine's order
        for (size_t i = 0; i + 1 < row.size(); i += 2) {
          const uint16_t v = static_cast<uint16_t>((row[i] << 8) | row[i + 1]);
          std::memcpy(&row[i], &v, 2);
        }
      }
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) throw std::runtime_error("cannot write a TIFF row");
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

std::string MakePdf(long pageNumber) { return sim::PdfPage(pageNumber, 0)->Bytes(); }

}  // namespace job_pdf_test
