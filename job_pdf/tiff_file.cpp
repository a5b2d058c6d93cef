/*
 * Reads TIFF page files through libtiff and hands each page's samples, a band of rows at a time,
 * to a caller's sink. Open registers OnError for this file, so libtiff's messages land in
 * lastError_ instead of being printed, and each failure reads them through LastError with a
 * fallback. Describe selects a directory, checks size limits and decides whether the page can go
 * out as stored or must pass through libtiff's RGBA reader, which yields 8-bit RGB. Decode makes
 * the same choice and runs one of three readers. All of them emit whole rows top to bottom, and
 * the two readers that keep the stored form swap 16-bit samples.
 */
#include "job_pdf/tiff_file.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace job_pdf {

namespace {

// The most memory a tile, or a band of rows cut from tiles, may take; a band of RGBA rows
// aims at a quarter of it.
constexpr std::uint64_t kMaxBandBytes = 64u << 20;
// RGBA rasters take four bytes per pixel, so this budget is a quarter of the band limit.
constexpr std::uint64_t kRgbaBandBytes = kMaxBandBytes / 4;

// Frees libtiff's open options when Open returns, after TIFFOpenExt has used them.
struct Options {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  ~Options() { TIFFOpenOptionsFree(opts); }
};

// A resolution per centimetre is converted to per inch, so 118.11 per cm becomes about 300 dpi. No
// unit, an unknown unit or a non-positive value gives 0, which means unknown.
double ToDpi(float value, std::uint16_t unit) {
  if (value <= 0) return 0;
  if (unit == RESUNIT_INCH) return value;
  if (unit == RESUNIT_CENTIMETER) return value * 2.54;
  return 0;
}

}  // namespace

// self is the TiffFile that Open registered. Each message replaces the one before, so only the
// latest is kept.
int TiffFile::OnError(TIFF* tif, void* self, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  // Some codecs name the file as the module; the error is reported with the file's name anyway.
  const bool named = module && !(tif && std::strcmp(module, TIFFFileName(tif)) == 0);
  // A module that just repeats the file name is left out; any other module prefixes the text.
  static_cast<TiffFile*>(self)->lastError_ = named ? std::string(module) + ": " + text : std::string(text);
  return 1;  // handled: nothing printed
}

std::unique_ptr<TiffFile> TiffFile::Open(const std::string& path, std::string& error) {
  // The object exists before TIFFOpenExt so the handlers have a target for errors raised during
  // the open itself.
  std::unique_ptr<TiffFile> file(new TiffFile);
  Options options;
  TIFFOpenOptionsSetErrorHandlerExtR(options.opts, &TiffFile::OnError, file.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.opts, &TiffFile::OnWarning, file.get());
  file->tif_ = TIFFOpenExt(path.c_str(), "r", options.opts);
  if (!file->tif_) {
    error = file->LastError("cannot be opened as TIFF");
    return nullptr;
  }
  // Each directory counts as one page, and a file with none is refused.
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

// Every page access goes through here, because libtiff's tag queries answer for the current
// directory only.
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

// Only forms a PDF image stream can take as stored pass through: one grey sample at 1, 8 or 16
// bits, or three contiguous RGB samples at 8 or 16 bits. Anything else goes to the RGBA reader,
// for example 4-bit grey, a palette, CMYK, separate planes or a missing photometric tag.
bool TiffFile::NeedsRgbaReader() {
  std::uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, compression = 0;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric)) return true;
  if (samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)) {
    return !(bits == 1 || bits == 8 || bits == 16);
  }
  // JPEG-compressed YCbCr counts as RGB because Select has already asked libtiff to deliver RGB.
  const bool rgb = photometric == PHOTOMETRIC_RGB ||
                   (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG);
  if (samples == 3 && rgb && planar == PLANARCONFIG_CONTIG) return !(bits == 8 || bits == 16);
  return true;
}

bool TiffFile::Describe(int page, TiffPageInfo& info, std::string& error) {
  if (!Select(page, error)) return false;
  // info is reset so the fields left unset read as their defaults: dpi 0 and minIsWhite false.
  info = TiffPageInfo{};
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &info.width);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &info.height);
  if (info.width == 0 || info.height == 0) {
    error = "TIFF page without a size";
    return false;
  }
  // The product is taken in 64 bits so two sides within kMaxSide cannot wrap. A 40000 x 30000 page
  // passes the side check but exceeds kMaxPixels, which is about 1.07 billion.
  if (info.width > kMaxSide || info.height > kMaxSide || std::uint64_t{info.width} * info.height > kMaxPixels) {
    error = "TIFF page too large (" + std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels)";
    return false;
  }
  float xres = 0, yres = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xres)) info.dpiX = ToDpi(xres, unit);
  if (TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yres)) info.dpiY = ToDpi(yres, unit);
  if (NeedsRgbaReader()) {
    char message[1024] = "";
    // message is filled with libtiff's reason when the RGBA reader cannot handle the form.
    if (!TIFFRGBAImageOK(tif_, message)) {
      error = std::string("TIFF form that cannot be decoded: ") + message;
      return false;
    }
    // The RGBA path reports 8-bit RGB whatever is stored, because that is what DecodeRgba emits.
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
  TiffPageInfo info;
  if (!Describe(page, info, error)) return false;
  // Messages collected while describing are dropped so that a decode failure reports its own
  // cause.
  lastError_.clear();
  // The RGBA check comes first, so a tiled page in an odd form is still read through the RGBA
  // reader.
  if (NeedsRgbaReader()) return DecodeRgba(info.width, info.height, sink, error);
  if (TIFFIsTiled(tif_)) return DecodeTiles(info.width, info.height, sink, error);
  return DecodeScanlines(info.width, info.height, sink, error);
}

void TiffFile::SwapSixteenBitSamples(unsigned char* bytes, std::size_t size) {
  std::uint16_t bits = 0;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  // PDF wants 16-bit samples big-endian; libtiff hands them over in the machine's order.
  if (bits != 16 || std::endian::native != std::endian::little) return;
  // Swaps each byte pair in place, and a trailing odd byte is left alone.
  for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

bool TiffFile::DecodeScanlines(std::uint32_t, std::uint32_t height, const RowSink& sink, std::string& error) {
  // The row size includes the padding to whole bytes, so a 1-bit row 2550 pixels wide is 319
  // bytes.
  const tmsize_t rowBytes = TIFFScanlineSize(tif_);
  if (rowBytes <= 0 || static_cast<std::uint64_t>(rowBytes) > kMaxBandBytes) {
    error = LastError("TIFF page with an impossible layout");
    return false;
  }
  // A strip's rows are decoded in order as they are asked for, so a page stored as one strip
  // costs one row of memory, not the whole page.
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif_, row.data(), y, 0) < 0) {
      error = LastError("TIFF image data cannot be decoded");
      return false;
    }
    SwapSixteenBitSamples(row.data(), row.size());
    sink(row.data(), row.size());
  }
  return true;
}

bool TiffFile::DecodeTiles(std::uint32_t width, std::uint32_t height, const RowSink& sink, std::string& error) {
  std::uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileHeight);
  const tmsize_t tileBytes = TIFFTileSize(tif_);
  const tmsize_t tileRowBytes = TIFFTileRowSize(tif_);
  const tmsize_t rowBytes = TIFFScanlineSize(tif_);
  // Both one decoded tile and a band of tileHeight whole image rows must fit within kMaxBandBytes.
  if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes <= 0 || rowBytes <= 0 ||
      static_cast<std::uint64_t>(tileBytes) > kMaxBandBytes ||
      static_cast<std::uint64_t>(rowBytes) * tileHeight > kMaxBandBytes) {
    error = LastError("TIFF page with an impossible tile layout");
    return false;
  }
  std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
  std::vector<unsigned char> band(static_cast<std::size_t>(rowBytes) * tileHeight);
  // Tile widths are multiples of 16 pixels, so every tile starts on a whole byte.
  const std::size_t bytesPerTileColumn = static_cast<std::size_t>(tileRowBytes);
  for (std::uint32_t y = 0; y < height; y += tileHeight) {
    // The last band may be shorter: a height of 1000 with 256-row tiles leaves 232 rows.
    const std::uint32_t rows = std::min(tileHeight, height - y);
    std::size_t at = 0;
    // at is the byte offset of this column of tiles within each band row.
    for (std::uint32_t x = 0; x < width; x += tileWidth, at += bytesPerTileColumn) {
      if (TIFFReadTile(tif_, tile.data(), x, y, 0, 0) < 0) {
        error = LastError("TIFF tile cannot be decoded");
        return false;
      }
      // The rightmost tile reaches past the image, so only the bytes left in the row are copied. A
      // 3000-byte row with 1024-byte tile rows takes 1024, 1024 and 952 bytes.
      const std::size_t take = std::min(bytesPerTileColumn, static_cast<std::size_t>(rowBytes) - at);
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::memcpy(band.data() + r * static_cast<std::size_t>(rowBytes) + at, tile.data() + r * bytesPerTileColumn,
                    take);
      }
    }
    // Only the rows that exist are sent, so the padding rows of the last tile row are dropped.
    const std::size_t size = static_cast<std::size_t>(rowBytes) * rows;
    SwapSixteenBitSamples(band.data(), size);
    sink(band.data(), size);
  }
  return true;
}

bool TiffFile::DecodeRgba(std::uint32_t width, std::uint32_t height, const RowSink& sink, std::string& error) {
  char message[1024] = "";
  TIFFRGBAImage image{};
  // Stop at the first part that cannot be read: a page with blank bands is no copy of the scan.
  if (!TIFFRGBAImageBegin(&image, tif_, 1, message)) {
    error = std::string("TIFF form that cannot be decoded: ") + message;
    return false;
  }
  // Ends the RGBA image on every return once Begin has succeeded.
  struct Ending {
    TIFFRGBAImage& image;
    ~Ending() { TIFFRGBAImageEnd(&image); }
  } ending{image};
  image.req_orientation = ORIENTATION_TOPLEFT;
  // libtiff turns a band over within itself only, so a page stored bottom row first is read
  // from the file's end for the top band.
  const bool bottomUp = image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
                        image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;
  // Bands of whole strips or tiles, so that each is decoded once where memory allows.
  std::uint32_t bandRows = 0;
  // A band starts as one tile or one strip high.
  if (TIFFIsTiled(tif_)) {
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &bandRows);
  } else {
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &bandRows);
  }
  // This is how many rows fit the RGBA budget at four bytes per pixel, with at least one. A width
  // of 5000 gives 16 MiB / 20000 = 838 rows.
  const std::uint64_t rowsInBudget = std::max<std::uint64_t>(1, kRgbaBandBytes / (std::uint64_t{width} * 4));
  // The band height is held between 1 and the smaller of the budget and the page height, so a
  // strip height beyond the page is cut down to the page.
  bandRows = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(bandRows, 1, std::min<std::uint64_t>(rowsInBudget, height)));
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * bandRows);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3);
  for (std::uint32_t y = 0; y < height; y += bandRows) {
    const std::uint32_t rows = std::min(bandRows, height - y);
    // For a bottom-up page, the band at y, counted from the top, is read from the file's end. With
    // a height of 1000 and 300-row bands, y 0 reads rows 700 to 999.
    image.row_offset = static_cast<int>(bottomUp ? height - y - rows : y);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows)) {
      error = LastError("TIFF image data cannot be decoded");
      return false;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t* in = raster.data() + static_cast<std::size_t>(r) * width;
      for (std::uint32_t x = 0; x < width; ++x) {
        // Each packed pixel is split into R, G and B, and its alpha is dropped.
        rgb[3 * x] = static_cast<unsigned char>(TIFFGetR(in[x]));
        rgb[3 * x + 1] = static_cast<unsigned char>(TIFFGetG(in[x]));
        rgb[3 * x + 2] = static_cast<unsigned char>(TIFFGetB(in[x]));
      }
      sink(rgb.data(), rgb.size());
    }
  }
  return true;
}

}  // namespace job_pdf
