#include "page_thumbnails/tiff_thumbnail.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace page_thumbnails {

namespace {

// Rows of a target row that are read; the others between them are passed over.
constexpr int kRowsPerThumbnailRow = 8;
// Directories looked at for a reduced copy of the first page.
constexpr int kDirectoriesLooked = 16;
// Past these, a file is taken for damaged rather than read for hours.
constexpr long long kMaxPixels = 1LL << 31;
constexpr tmsize_t kMaxAllocation = 256 * 1024 * 1024;
// Rows the general reader turns into RGBA at a time.
constexpr long long kBandBytes = 32LL * 1024 * 1024;

int OnError(TIFF*, void* message, const char* module, const char* format, va_list args) {
  auto* text = static_cast<std::string*>(message);
  if (text->empty()) {  // the first error says most
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *text = std::string(module ? module : "TIFF") + ": " + buffer;
  }
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OpenTiff {
  TIFF* tif = nullptr;
  std::string message;
  ~OpenTiff() {
    if (tif) TIFFClose(tif);
  }
};

struct Directory {
  tdir_t index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Directory Current(TIFF* tif) {
  Directory d;
  d.index = TIFFCurrentDirectory(tif);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
  return d;
}

// The first page, or the smallest reduced copy of it that still fills the thumbnail.
Directory ChooseDirectory(TIFF* tif, BoxSize box) {
  const Directory page = Current(tif);
  const BoxSize fit = FitInside(page.width, page.height, box);
  Directory best = page;
  for (int i = 1; i < kDirectoriesLooked && TIFFReadDirectory(tif); ++i) {
    std::uint32_t type = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &type);
    if (!(type & FILETYPE_REDUCEDIMAGE)) break;  // the next page: its copies are not ours
    const Directory copy = Current(tif);
    if (copy.width >= static_cast<std::uint32_t>(fit.width) && copy.height >= static_cast<std::uint32_t>(fit.height) &&
        static_cast<long long>(copy.width) * copy.height < static_cast<long long>(best.width) * best.height)
      best = copy;
  }
  return best;
}

struct Layout {
  std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
};

Layout Describe(TIFF* tif) {
  Layout l;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  l.tiled = TIFFIsTiled(tif);
  return l;
}

// Black and white, grey and RGB in strips: what scanners write. Read a scanline at a time.
bool ReadsByScanline(const Layout& l) {
  if (l.tiled || l.orientation != ORIENTATION_TOPLEFT) return false;
  if (l.compression == COMPRESSION_OJPEG || l.compression == COMPRESSION_JPEG) return false;
  const bool grey = l.samples == 1 && (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK) &&
                    (l.bits == 1 || l.bits == 8);
  const bool rgb = l.samples >= 3 && l.photometric == PHOTOMETRIC_RGB && l.bits == 8 && l.planar == PLANARCONFIG_CONTIG;
  return grey || rgb;
}

bool ReadScanlines(TIFF* tif, const Layout& l, std::uint32_t width, AreaScaler& scaler, std::string& error) {
  std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * (l.samples >= 3 ? 3 : 1));
  if (line.empty()) {
    error = "TIFF: no scanline size";
    return false;
  }
  // Compressed strips are decoded from their start: such a file is read row after row. An
  // uncompressed one is read at the rows that count alone.
  const bool everyRow = l.compression != COMPRESSION_NONE;
  const bool inverted = l.photometric == PHOTOMETRIC_MINISWHITE;
  for (int y = 0; y <= scaler.LastWantedRow(); ++y) {
    if (!scaler.WantsRow(y) && !everyRow) continue;
    if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
      if (error.empty()) error = "TIFF: row " + std::to_string(y) + " cannot be read";
      return false;
    }
    if (!scaler.WantsRow(y)) continue;
    if (l.samples >= 3) {
      for (std::uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) pixels[3 * x + c] = line[static_cast<std::size_t>(x) * l.samples + c];
      scaler.AddRgbRow(y, pixels.data());
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t value = l.bits == 1 ? ((line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : line[x];
      pixels[x] = inverted ? 255 - value : value;
    }
    scaler.AddGreyRow(y, pixels.data());
  }
  return true;
}

// Every other form (palette, 16-bit, tiles, YCbCr, CMYK ...) through libtiff's RGBA reader, a
// band of rows at a time.
bool ReadAsRgba(TIFF* tif, std::uint32_t width, std::uint32_t height, AreaScaler& scaler, std::string& error) {
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif, message)) {
    error = std::string("TIFF: ") + message;
    return false;
  }
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tif, 0, message)) {
    error = std::string("TIFF: ") + message;
    return false;
  }
  image.req_orientation = ORIENTATION_TOPLEFT;
  // libtiff turns a band over within itself only, so a page stored bottom row first is read
  // from the file's end for the top band.
  const bool bottomUp = image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
                        image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;
  std::uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &rowsPerStrip);
  const std::uint32_t bandLimit = static_cast<std::uint32_t>(std::max<long long>(1, kBandBytes / (4LL * width)));
  const std::uint32_t band = std::clamp<std::uint32_t>(rowsPerStrip, 1, bandLimit);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * band);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  bool ok = true;
  for (std::uint32_t top = 0; ok && top <= static_cast<std::uint32_t>(scaler.LastWantedRow()); top += band) {
    const std::uint32_t rows = std::min(band, height - top);
    image.row_offset = static_cast<int>(bottomUp ? height - top - rows : top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows)) {
      if (error.empty()) error = "TIFF: rows from " + std::to_string(top) + " cannot be read";
      ok = false;
      break;
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
      const int y = static_cast<int>(top + r);
      if (!scaler.WantsRow(y)) continue;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t p = raster[static_cast<std::size_t>(r) * width + x];
        const std::uint32_t clear = 255 - TIFFGetA(p);  // on white paper; samples come premultiplied
        rgb[3 * x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetR(p) + clear));
        rgb[3 * x + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetG(p) + clear));
        rgb[3 * x + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetB(p) + clear));
      }
      scaler.AddRgbRow(y, rgb.data());
    }
  }
  TIFFRGBAImageEnd(&image);
  return ok;
}

}  // namespace

std::optional<RgbImage> TiffThumbnail(const std::string& path, BoxSize box, std::string& error) {
  OpenTiff file;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, &OnError, &file.message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &OnWarning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxAllocation);
  // "m": read, never map: a file cut short under us must give an error, not a bus error.
  file.tif = TIFFOpenExt(path.c_str(), "rm", options);
  TIFFOpenOptionsFree(options);
  if (!file.tif) {
    error = file.message.empty() ? "TIFF: cannot be opened" : file.message;
    return std::nullopt;
  }
  const Directory chosen = ChooseDirectory(file.tif, box);
  if (!TIFFSetDirectory(file.tif, chosen.index) || chosen.width == 0 || chosen.height == 0 ||
      static_cast<long long>(chosen.width) * chosen.height > kMaxPixels || chosen.width > (1u << 20) ||
      chosen.height > (1u << 20)) {
    error = file.message.empty() ? "TIFF: no readable page" : file.message;
    return std::nullopt;
  }
  const Layout layout = Describe(file.tif);
  const BoxSize fit = FitInside(chosen.width, chosen.height, box);
  AreaScaler scaler(static_cast<int>(chosen.width), static_cast<int>(chosen.height), fit, kRowsPerThumbnailRow);
  const bool read = ReadsByScanline(layout) ? ReadScanlines(file.tif, layout, chosen.width, scaler, error)
                                             : ReadAsRgba(file.tif, chosen.width, chosen.height, scaler, error);
  if (!read || !scaler.Complete()) {
    if (!file.message.empty()) error = file.message;
    if (error.empty()) error = "TIFF: the page cannot be read";
    return std::nullopt;
  }
  return scaler.Finish();
}

}  // namespace page_thumbnails
