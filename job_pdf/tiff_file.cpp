#include "job_pdf/tiff_file.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <tiffio.h>

namespace job_pdf {

namespace {

struct Options {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  ~Options() { TIFFOpenOptionsFree(opts); }
};

double ToDpi(float value, std::uint16_t unit) {
  if (value <= 0) return 0;
  if (unit == RESUNIT_INCH) return value;
  if (unit == RESUNIT_CENTIMETER) return value * 2.54;
  return 0;
}

}  // namespace

int TiffFile::OnError(TIFF*, void* self, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<TiffFile*>(self)->lastError_ = std::string(module ? module : "TIFF") + ": " + text;
  return 1;  // handled: nothing printed
}

std::unique_ptr<TiffFile> TiffFile::Open(const std::string& path, std::string& error) {
  std::unique_ptr<TiffFile> file(new TiffFile);
  Options options;
  TIFFOpenOptionsSetErrorHandlerExtR(options.opts, &TiffFile::OnError, file.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.opts, &TiffFile::OnWarning, file.get());
  file->tif_ = TIFFOpenExt(path.c_str(), "r", options.opts);
  if (!file->tif_) {
    error = file->LastError("cannot be opened as TIFF");
    return nullptr;
  }
  file->pages_ = TIFFNumberOfDirectories(file->tif_);
  if (file->pages_ < 1) {
    error = file->LastError("TIFF without an image");
    return nullptr;
  }
  return file;
}

TiffFile::~TiffFile() {
  if (tif_) TIFFClose(tif_);
}

std::string TiffFile::LastError(const char* fallback) const {
  return lastError_.empty() ? std::string(fallback) : lastError_;
}

bool TiffFile::Select(int page, std::string& error) {
  if (page < 0 || page >= pages_ || !TIFFSetDirectory(tif_, static_cast<tdir_t>(page))) {
    error = LastError("TIFF page cannot be read");
    return false;
  }
  std::uint16_t photometric = 0, compression = COMPRESSION_NONE;
  TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
  // libtiff turns JPEG-compressed YCbCr into RGB for us.
  if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
    TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  return true;
}

bool TiffFile::NeedsRgbaReader() {
  std::uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, compression = 0;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric)) return true;
  if (TIFFIsTiled(tif_)) return true;
  if (samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)) {
    return !(bits == 1 || bits == 8 || bits == 16);
  }
  const bool rgb = photometric == PHOTOMETRIC_RGB ||
                   (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG);
  if (samples == 3 && rgb && planar == PLANARCONFIG_CONTIG) return !(bits == 8 || bits == 16);
  return true;
}

bool TiffFile::Describe(int page, TiffPageInfo& info, std::string& error) {
  if (!Select(page, error)) return false;
  info = TiffPageInfo{};
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &info.width);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &info.height);
  if (info.width == 0 || info.height == 0) {
    error = "TIFF page without a size";
    return false;
  }
  float xres = 0, yres = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xres)) info.dpiX = ToDpi(xres, unit);
  if (TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yres)) info.dpiY = ToDpi(yres, unit);
  if (NeedsRgbaReader()) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif_, message)) {
      error = std::string("TIFF form that cannot be decoded: ") + message;
      return false;
    }
    info.components = 3;
    info.bitsPerComponent = 8;
    return true;
  }
  std::uint16_t bits = 0, samples = 1, photometric = 0;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
  info.components = samples;
  info.bitsPerComponent = bits;
  info.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
  return true;
}

bool TiffFile::Decode(int page, const RowSink& sink, std::string& error) {
  if (!Select(page, error)) return false;
  lastError_.clear();
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &height);
  if (NeedsRgbaReader()) {
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tif_, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      error = LastError("TIFF image data cannot be decoded");
      return false;
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        row[3 * x] = static_cast<unsigned char>(TIFFGetR(in[x]));
        row[3 * x + 1] = static_cast<unsigned char>(TIFFGetG(in[x]));
        row[3 * x + 2] = static_cast<unsigned char>(TIFFGetB(in[x]));
      }
      sink(row.data(), row.size());
    }
    return true;
  }
  std::uint16_t bits = 0;
  std::uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(std::max<std::uint32_t>(rowsPerStrip, 1), height);
  const tmsize_t rowBytes = TIFFScanlineSize(tif_);
  const tmsize_t stripBytes = TIFFStripSize(tif_);
  if (rowBytes <= 0 || stripBytes <= 0) {
    error = LastError("TIFF page with an impossible layout");
    return false;
  }
  std::vector<unsigned char> strip(static_cast<std::size_t>(stripBytes));
  std::uint32_t row = 0;
  for (tstrip_t s = 0; row < height; ++s) {
    const std::uint32_t rows = std::min(rowsPerStrip, height - row);
    const tmsize_t want = rowBytes * rows;
    const tmsize_t got = TIFFReadEncodedStrip(tif_, s, strip.data(), want);
    if (got < want) {
      error = LastError("TIFF image data cannot be decoded");
      return false;
    }
    // PDF wants 16-bit samples big-endian; libtiff hands them over in the machine's order.
    if (bits == 16 && std::endian::native == std::endian::little) {
      for (tmsize_t i = 0; i + 1 < want; i += 2) std::swap(strip[i], strip[i + 1]);
    }
    sink(strip.data(), static_cast<std::size_t>(want));
    row += rows;
  }
  return true;
}

}  // namespace job_pdf
