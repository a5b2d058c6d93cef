/*
 * Renders one simulated scanned text page as a grey raster of a letter-sized sheet at a clamped
 * resolution. KnownTextLines supplies the lines: the first is drawn as a title and the rest as
 * body lines, each through its own FreeType library and face. The sheet can then be turned by the
 * skew angle and given paper tone, sensor noise and dust. Every step, the noise included, is
 * driven by the page number, the resolution and the look, so the same three always give the same
 * pixels.
 */
#include "simulator/text_page_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "simulator/known_text.h"
#include "simulator/split_mix.h"

namespace sim {

namespace {

// Layout is in points (1/72 inch) and turned into pixels by RenderTextPage's `pixels` helper; kInk
// is the grey that full glyph coverage blends a pixel to.
constexpr double kPageWidthInches = 8.5;
constexpr double kPageHeightInches = 11;
constexpr double kMarginPoints = 72;
constexpr double kTitlePoints = 20;
constexpr double kTitleBaselinePoints = 100;
constexpr double kTextPoints = 12;
constexpr double kFirstTextBaselinePoints = 150;
constexpr double kLineAdvancePoints = 18;
constexpr uint8_t kInk = 20;

// A FreeType library and face of our own per page: FreeType faces are not to be shared between
// threads, and the simulator renders pages for concurrent requests.
class Font {
 public:
  explicit Font(const char* path) {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType cannot start");
    // The destructor does not run when a constructor throws, so the library started above is
    // released here before the throw.
    if (FT_New_Face(library_, path, 0, &face_) != 0) {
      FT_Done_FreeType(library_);
      throw std::runtime_error(std::string("cannot load the font ") + path);
    }
  }
  ~Font() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  // A copy would release the same library and face twice.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Prints `text` with its baseline starting at (x, baseline), in pixels.
  void Draw(PageRaster& page, const std::string& text, double points, int dpi, int x, int baseline) {
    // FreeType takes the size in 26.6 points at the given dpi on both axes, e.g. 12 points gives
    // 768; at 300 dpi the glyphs are then 50 pixels per em.
    FT_Set_Char_Size(face_, 0, std::lround(points * 64), dpi, dpi);
    // The pen advances in 26.6 units, and `pen >> 6` returns whole pixels, so fractional advances
    // add up without rounding drift.
    long pen = static_cast<long>(x) * 64;  // 26.6 fixed point
    for (unsigned char c : text) {
      // Each byte is loaded as its own character code; a glyph that fails to load is skipped and
      // does not move the pen.
      if (FT_Load_Char(face_, c, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot glyph = face_->glyph;
      // bitmap_top is measured upward from the baseline, so it is subtracted to get the bitmap's
      // top row on the page.
      Blend(page, glyph->bitmap, static_cast<int>(pen >> 6) + glyph->bitmap_left, baseline - glyph->bitmap_top);
      pen += glyph->advance.x;
    }
  }

 private:
  // Glyph pixels that fall outside the page are clipped rather than written.
  static void Blend(PageRaster& page, const FT_Bitmap& bitmap, int left, int top) {
    std::vector<uint8_t>& pixels = page.Pixels();
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = top + static_cast<int>(row);
      if (y < 0 || y >= page.Height()) continue;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int x = left + static_cast<int>(col);
        if (x < 0 || x >= page.Width()) continue;
        const int coverage = bitmap.buffer[row * bitmap.pitch + col];
        uint8_t& p = pixels[static_cast<size_t>(y) * page.Width() + x];
        // The pixel moves toward kInk in proportion to coverage, e.g. white 255 at coverage 128
        // gives 255 - 235*128/255 = 138 (integer division), and at coverage 255 it gives 20.
        p = static_cast<uint8_t>(p - (p - kInk) * coverage / 255);
      }
    }
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Turns the sheet about its centre, as a sheet fed askew comes out; uncovered corners are white.
PageRaster Skewed(const PageRaster& in, double degrees) {
  PageRaster out(in.Width(), in.Height());
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double cx = (in.Width() - 1) / 2.0, cy = (in.Height() - 1) / 2.0;
  std::vector<uint8_t>& pixels = out.Pixels();
  for (int y = 0; y < out.Height(); ++y) {
    const double oy = y - cy;
    // The source point of (x, y), moved along with x.
    double sx = -c * cx - s * oy + cx, sy = -s * cx + c * oy + cy;
    for (int x = 0; x < out.Width(); ++x, sx += c, sy += s) {
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      // Bilinear sampling needs x0+1 and y0+1 inside the source, so such pixels, the last source
      // row and column included, keep the value the output raster was built with.
      if (x0 < 0 || y0 < 0 || x0 + 1 >= in.Width() || y0 + 1 >= in.Height()) continue;
      const double fx = sx - x0, fy = sy - y0;
      const double top = in.At(x0, y0) * (1 - fx) + in.At(x0 + 1, y0) * fx;
      const double bottom = in.At(x0, y0 + 1) * (1 - fx) + in.At(x0 + 1, y0 + 1) * fx;
      pixels[static_cast<size_t>(y) * out.Width() + x] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
    }
  }
  return out;
}

// Off-white paper, sensor noise and dust, as a flatbed or feeder delivers a page.
void AddScannerNoise(PageRaster& page, long pageNumber, int dpi) {
  // Seeded from the page number alone, so a given page shows the same noise and dust in every scan
  // and session.
  SplitMix64 random{static_cast<uint64_t>(pageNumber) * 0x2545F4914F6CDD1DULL + 7};
  constexpr double kPaper = 244, kDarkest = 30, kNoiseSd = 10;
  // Four uniform draws from one number sum to near enough a normal distribution (standard
  // deviation 0.57735 for draws from 0 to 1).
  constexpr double kNoisePerUnit = kNoiseSd / 0.57735 / 65536;
  std::vector<uint8_t>& pixels = page.Pixels();
  for (uint8_t& p : pixels) {
    const uint64_t r = random.Next();
    // Each 16-bit field lies from 0 to 65535; their sum minus 131072 centres the noise on zero.
    const long sum = static_cast<long>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48)) - 2 * 65536;
    // The page tone is squeezed from 0..255 into 30..244, so white paper becomes 244 and kInk
    // becomes about 47 before noise is added.
    const double v = kDarkest + p * ((kPaper - kDarkest) / 255) + sum * kNoisePerUnit;
    p = static_cast<uint8_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
  }
  // Four specks per square inch of sheet: 8.5 * 11 * 4 gives 374 at any resolution.
  const int specks = static_cast<int>(kPageWidthInches * kPageHeightInches * 4);
  for (int i = 0; i < specks; ++i) {
    const double cx = random.Unit() * page.Width(), cy = random.Unit() * page.Height();
    // The radius scales with dpi so specks keep their physical size: 0.4 to 1.2 pixels at 200 dpi,
    // 0.8 to 2.4 at 400.
    const double radius = (0.4 + random.Unit() * 0.8) * dpi / 200.0;
    const auto grey = static_cast<uint8_t>(60 + random.Unit() * 80);
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y)
      for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x)
        if (x >= 0 && y >= 0 && x < page.Width() && y < page.Height() &&
            (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
          pixels[static_cast<size_t>(y) * page.Width() + x] = std::min(pixels[static_cast<size_t>(y) * page.Width() + x], grey);
  }
}

}  // namespace

// E.g. 300 dpi gives 2550 x 3300 pixels; a dpi outside the range is first clamped, as in
// RenderTextPage, so both report the same size.
std::pair<int, int> TextPageSize(int dpi) {
  dpi = std::clamp(dpi, kMinTextDpi, kMaxTextDpi);
  return {static_cast<int>(std::lround(kPageWidthInches * dpi)), static_cast<int>(std::lround(kPageHeightInches * dpi))};
}

PageRaster RenderTextPage(long pageNumber, int dpi, const PageContent& look) {
  dpi = std::clamp(dpi, kMinTextDpi, kMaxTextDpi);
  const auto pixels = [dpi](double points) { return static_cast<int>(std::lround(points * dpi / 72)); };
  const auto [width, height] = TextPageSize(dpi);
  PageRaster page(width, height);
  // The first line is the title; the rest are body text.
  const std::vector<std::string> lines = KnownTextLines(pageNumber);
  Font title(SIM_TITLE_FONT_FILE);
  title.Draw(page, lines.front(), kTitlePoints, dpi, pixels(kMarginPoints), pixels(kTitleBaselinePoints));
  Font body(SIM_TEXT_FONT_FILE);
  for (size_t i = 1; i < lines.size(); ++i)
    body.Draw(page, lines[i], kTextPoints, dpi, pixels(kMarginPoints),
              pixels(kFirstTextBaselinePoints + (i - 1) * kLineAdvancePoints));
  // Skew comes before noise, so the noise and specks are not blurred by the rotation's
  // interpolation.
  if (look.skewDegrees != 0) page = Skewed(page, std::clamp(look.skewDegrees, -kMaxSkewDegrees, kMaxSkewDegrees));
  if (look.noise) AddScannerNoise(page, pageNumber, dpi);
  return page;
}

}  // namespace sim
