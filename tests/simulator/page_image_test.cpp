// The page images are files a viewer opens: checked with a real JPEG decoder and by
// walking the TIFF and PDF structures, padded or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <cstring>
#include <regex>

#include <jpeglib.h>

#include "simulator/image_layout.h"
#include "simulator/page_image.h"
#include "simulator/page_raster.h"
#include "simulator/text_page_raster.h"

namespace {

using sim::PageRaster;

// Holds what DecodeJpeg read, with the pixels stored row after row at width times components bytes
// per row.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  int dpi = 0;  // the JFIF density, when given per inch
  std::vector<uint8_t> pixels;
};

Decoded DecodeJpeg(const std::string& bytes) {
  Decoded d;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  // libjpeg's default error_exit ends the process. This captureless lambda throws instead, so a
  // bad stream reaches the catch below and leaves ok false.
  jerr.error_exit = [](j_common_ptr c) { throw std::runtime_error(c->err->jpeg_message_table[c->err->msg_code]); };
  jpeg_create_decompress(&cinfo);
  try {
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.components = cinfo.output_components;
    // A density unit of 1 means dots per inch. With any other unit, dpi stays 0.
    if (cinfo.density_unit == 1) d.dpi = cinfo.X_density;
    d.pixels.resize(static_cast<size_t>(d.width) * d.height * d.components);
    while (cinfo.output_scanline < cinfo.output_height) {
      // Each call decodes one scanline into the buffer at the row the decoder has reached.
      JSAMPROW row = d.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * d.width * d.components;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // A stream that decodes but raised any warning still counts as not ok, so the padding checks
    // catch damaged segments.
    d.ok = jerr.num_warnings == 0;
  } catch (const std::exception&) {
    d.ok = false;
  }
  // This runs on both the normal path and the exception path, because the catch does not return.
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// Averages the absolute byte-by-byte difference over a's length, so b must be at least as long as
// a. Identical buffers give 0, and an empty a gives 0/0.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

// Reads `bytes` bytes at `at` as little-endian, starting from the highest byte. For example, 0x34
// 0x12 gives 0x1234. s.at throws out_of_range past the end.
uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s.at(at + i));
  return v;
}

// Tag number to value for the first page's one-value tags; a rational's numerator.
std::map<uint32_t, uint32_t> TiffTags(const std::string& tiff) {
  std::map<uint32_t, uint32_t> tags;
  // Bytes 4 to 7 of the header give the offset of the first directory. The directory's first two
  // bytes count its 12-byte entries.
  const uint32_t ifd = Le(tiff, 4, 4);
  const uint32_t entries = Le(tiff, ifd, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    const uint32_t type = Le(tiff, e + 2, 2);
    // Type 3 values are two bytes held in the entry itself. For type 5, the four value bytes are
    // an offset, and the four bytes found there, the numerator, are stored.
    const uint32_t value = type == 3 ? Le(tiff, e + 8, 2) : Le(tiff, e + 8, 4);
    tags[Le(tiff, e, 2)] = type == 5 ? Le(tiff, value, 4) : value;
  }
  return tags;
}

// Every offset the cross-reference table gives must land on its object.
void ExpectPdfStructure(const std::string& pdf) {
  // rfind with position 0 only matches at the start, so this checks a prefix.
  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  const size_t sx = pdf.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  // stoul stops at the newline, which leaves the byte offset that startxref names.
  const size_t xref = std::stoul(pdf.substr(sx + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::smatch m;
  const std::string table = pdf.substr(xref);
  ASSERT_TRUE(std::regex_search(table, m, std::regex("^xref\n0 (\\d+)\n")));
  const int count = std::stoi(m[1]);
  // Each cross-reference entry is 20 bytes, and the 10-digit offset comes first. Object 0's free
  // entry is skipped, so objects 1 to count-1 are checked.
  size_t at = xref + m[0].length() + 20;  // past the free entry
  for (int object = 1; object < count; ++object, at += 20) {
    const size_t offset = std::stoul(pdf.substr(at, 10));
    // The expected header has the object number's digits plus six more characters, " 0 obj".
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0) << object;
  }
  // Each stream's /Length is exactly its content.
  const std::regex stream("/Length (\\d+) >>\nstream\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), stream); it != std::sregex_iterator(); ++it) {
    // start is the first byte of stream data. Exactly /Length bytes after it, "\nendstream" must
    // begin.
    const size_t start = it->position() + it->length();
    EXPECT_EQ(pdf.compare(start + std::stoul((*it)[1]), 10, "\nendstream"), 0);
  }
}

TEST(PageImage, RasterShowsItsPageNumber) {
  const PageRaster seven = PageRaster::ForPage(7), eight = PageRaster::ForPage(8);
  int ink = 0, differing = 0;
  // Only a band of rows starting at y 40 is scanned, keeping 40 pixels clear of each side edge.
  for (int y = 40; y < 40 + 7 * 8; ++y)
    for (int x = 40; x < PageRaster::kWidth - 40; ++x) {
      // Ink here means pure black, value 0.
      ink += seven.At(x, y) == 0;
      differing += seven.At(x, y) != eight.At(x, y);
    }
  EXPECT_GT(ink, 1000);       // "Page 7" written large
  EXPECT_GT(differing, 100);  // and the digit differs from page 8's
}

TEST(PageImage, JpegDecodesToItsPage) {
  // 123456 checks a page number with many digits.
  for (long page : {1L, 42L, 123456L}) {
    SCOPED_TRACE(page);
    const Decoded d = DecodeJpeg(sim::MakePageImage("jpeg", page, 0)->Bytes());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, PageRaster::kWidth);
    EXPECT_EQ(d.height, PageRaster::kHeight);
    EXPECT_EQ(d.components, 1);
    const PageRaster same = PageRaster::ForPage(page), next = PageRaster::ForPage(page + 1);
    const double own = MeanDifference(d.pixels, same.Pixels());
    // JPEG is lossy, so the decode is checked by mean difference: under 3 of 255 against its own
    // raster, and closer to it than to the next page's raster.
    EXPECT_LT(own, 3.0);
    EXPECT_LT(own, MeanDifference(d.pixels, next.Pixels()));
  }
}

TEST(PageImage, PaddedJpegStaysTheSamePicture) {
  const std::string plain = sim::MakePageImage("jpeg", 5, 0)->Bytes();
  const Decoded reference = DecodeJpeg(plain);
  ASSERT_TRUE(reference.ok);
  // Just over, a remainder too small for a segment of its own, several full segments.
  for (uint64_t extra : {1ULL, 65537ULL + 2, 3 * 65537ULL, 200000ULL}) {
    SCOPED_TRACE(extra);
    const auto layout = sim::MakePageImage("jpeg", 5, plain.size() + extra);
    const std::string padded = layout->Bytes();
    // The padded file reaches the requested size and overshoots it by at most 3 bytes.
    EXPECT_GE(padded.size(), plain.size() + extra);
    EXPECT_LT(padded.size(), plain.size() + extra + 4);
    const Decoded d = DecodeJpeg(padded);
    EXPECT_TRUE(d.ok);
    // Padding must not change a single decoded pixel, and d.ok rules out decoder warnings.
    EXPECT_EQ(d.pixels, reference.pixels);
  }
}

TEST(PageImage, TiffHoldsThePagePixels) {
  // padTo 0 asks for no padding. 1000000 checks that the strip offset still points at the pixels
  // in a padded file.
  for (uint64_t padTo : {0ULL, 1000000ULL}) {
    SCOPED_TRACE(padTo);
    const std::string tiff = sim::MakePageImage("tiff", 9, padTo)->Bytes();
    EXPECT_GE(tiff.size(), padTo);
    // "II*\0" marks a little-endian TIFF, which is why the tags are read with Le.
    ASSERT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    std::map<uint32_t, uint32_t> tags = TiffTags(tiff);
    EXPECT_EQ(tags[256], static_cast<uint32_t>(PageRaster::kWidth));
    EXPECT_EQ(tags[257], static_cast<uint32_t>(PageRaster::kHeight));
    EXPECT_EQ(tags[258], 8u);
    EXPECT_EQ(tags[259], 1u);
    const PageRaster raster = PageRaster::ForPage(9);
    const auto& pixels = raster.Pixels();
    // Tag 279 must equal the raster's byte count, and tag 273 is where those bytes start.
    ASSERT_EQ(tags[279], pixels.size());
    // The strip has to lie inside the file before memcmp reads it.
    ASSERT_LE(tags[273] + tags[279], tiff.size());
    // A byte-for-byte match means the pixels are stored exactly as rendered.
    EXPECT_EQ(0, std::memcmp(tiff.data() + tags[273], pixels.data(), pixels.size()));
  }
}

TEST(PageImage, PdfCrossReferencesHoldWithAndWithoutPadding) {
  for (uint64_t padTo : {0ULL, 5000ULL, 1234567ULL}) {
    SCOPED_TRACE(padTo);
    const std::string pdf = sim::MakePageImage("pdf", 12, padTo)->Bytes();
    EXPECT_GE(pdf.size(), padTo);
    if (padTo > 0) {
      // A padded PDF lands within 16 bytes above the target.
      EXPECT_LT(pdf.size(), padTo + 16);
    }
    ExpectPdfStructure(pdf);
    // The page number is drawn as a PDF text string.
    EXPECT_NE(pdf.find("(Page 12) Tj"), std::string::npos);
  }
}

TEST(PageImage, ReadingInPiecesGivesTheWholeBody) {
  const auto layout = sim::MakePageImage("jpeg", 3, 300000);
  const std::string whole = layout->Bytes();
  std::string pieces;
  // Every read but the last is 7919 bytes, and the last takes whatever remains.
  for (uint64_t offset = 0; offset < layout->Size();) {
    const size_t n = std::min<uint64_t>(7919, layout->Size() - offset);  // odd size: crosses every boundary
    std::string piece(n, '\0');
    layout->Read(offset, n, piece.data());
    pieces += piece;
    offset += n;
  }
  EXPECT_TRUE(pieces == whole);
  // Two bytes from the last byte would run past the end, so Read throws instead of returning
  // short.
  EXPECT_THROW(layout->Read(layout->Size() - 1, 2, pieces.data()), std::out_of_range);
}

// "mixed" takes the three formats in turn: each page is exactly the page of its own format.
TEST(PageImage, MixedFormatTakesTheThreeInTurn) {
  // The shown pages follow (page-1) mod 3 over jpeg, tiff, pdf. For example, page 8 gives 7 mod 3
  // = 1, which is tiff.
  const std::pair<long, const char*> pages[] = {{1, "jpeg"}, {2, "tiff"}, {3, "pdf"}, {4, "jpeg"}, {8, "tiff"}};
  for (const auto& [page, format] : pages) {
    EXPECT_EQ(sim::PageFormat("mixed", page), format) << page;
    EXPECT_EQ(sim::MakePageImage("mixed", page, 0)->Bytes(), sim::MakePageImage(format, page, 0)->Bytes()) << page;
  }
  EXPECT_EQ(sim::PageFormat("tiff", 1), "tiff");
  EXPECT_EQ(sim::ContentTypeForFormat(sim::PageFormat("mixed", 3)), "application/pdf");
}

// Text pages: a letter-size sheet at the scan's resolution, in every format.
TEST(TextPage, EveryFormatAtTheScanResolution) {
  sim::PageContent text;
  text.kind = "text";
  // At 100 dpi a letter sheet of 8.5 by 11 inches is 850 by 1100 pixels.
  const PageRaster page = sim::RenderTextPage(4, 100, text);
  ASSERT_EQ(page.Width(), 850);
  ASSERT_EQ(page.Height(), 1100);
  EXPECT_EQ(sim::PageImageSize(text, 100), std::make_pair(850, 1100));

  const Decoded jpeg = DecodeJpeg(sim::MakePageImage("jpeg", 4, 0, text, 100)->Bytes());
  ASSERT_TRUE(jpeg.ok);
  EXPECT_EQ(jpeg.width, 850);
  EXPECT_EQ(jpeg.height, 1100);
  EXPECT_EQ(jpeg.dpi, 100);
  EXPECT_LT(MeanDifference(jpeg.pixels, page.Pixels()), 2.0);
  EXPECT_GT(MeanDifference(jpeg.pixels, sim::RenderTextPage(5, 100, text).Pixels()), 2.0);

  const std::string tiff = sim::MakePageImage("tiff", 4, 0, text, 100)->Bytes();
  std::map<uint32_t, uint32_t> tags = TiffTags(tiff);
  EXPECT_EQ(tags[256], 850u);
  EXPECT_EQ(tags[257], 1100u);
  // TiffTags keeps only a rational's numerator, so this checks that the resolution numerator is
  // 100.
  EXPECT_EQ(tags[282], 100u);
  ASSERT_EQ(tags[279], page.Pixels().size());
  EXPECT_EQ(0, std::memcmp(tiff.data() + tags[273], page.Pixels().data(), page.Pixels().size()));

  // A scanner's PDF: the page's JPEG as a picture filling the sheet.
  const std::string pdf = sim::MakePageImage("pdf", 4, 0, text, 100)->Bytes();
  ExpectPdfStructure(pdf);
  EXPECT_NE(pdf.find("/Width 850 /Height 1100 "), std::string::npos);
  // The exact bytes of the JPEG made for this page appear inside the PDF.
  EXPECT_NE(pdf.find(sim::MakePageImage("jpeg", 4, 0, text, 100)->Bytes()), std::string::npos);
  // 612 by 792 points is 8.5 by 11 inches at 72 points per inch. The cm matrix scales the unit
  // image to the whole sheet before Do draws it.
  EXPECT_NE(pdf.find("612 0 0 792 0 0 cm /Im1 Do"), std::string::npos);

  // Page 5 in "mixed" is (5-1) mod 3 = 1, which is tiff.
  EXPECT_EQ(sim::MakePageImage("mixed", 5, 0, text, 100)->Bytes(), sim::MakePageImage("tiff", 5, 0, text, 100)->Bytes());
  // The bars pages do not depend on the resolution.
  EXPECT_EQ(sim::MakePageImage("jpeg", 4, 0, {}, 300)->Bytes(), sim::MakePageImage("jpeg", 4, 0)->Bytes());
}

// The angle, to a quarter degree, by which the page's lines of ink rise to the right: the
// turn that lines them up best with the rows (the sharpest profile of ink per row).
double LineAngle(const PageRaster& page) {
  // Any pixel darker than 128 counts as ink.
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x)
      if (page.At(x, y) < 128) ink.emplace_back(x, y);
  double best = 0, bestScore = -1;
  // There are 33 trial angles in quarter-degree steps, and each one is exact in binary. That is
  // why the results can be compared with EXPECT_EQ.
  for (double degrees = -4; degrees <= 4; degrees += 0.25) {
    const double slope = std::tan(degrees * M_PI / 180);
    std::vector<double> rows(page.Height() * 2, 0);
    for (const auto& [x, y] : ink) {
      // Each ink pixel is sheared about the page's centre column. Ink on a line rising to the
      // right at this angle falls into a single row.
      const long row = std::lround(y + (x - page.Width() / 2.0) * slope) + page.Height() / 2;
      if (row >= 0 && row < static_cast<long>(rows.size())) rows[row] += 1;
    }
    double score = 0;
    // The sum of squares is largest when ink piles into few rows, that is, when the text lines
    // match the rows.
    for (double r : rows) score += r * r;
    // The strict > keeps the first, most negative, of equal scores.
    if (score > bestScore) {
      bestScore = score;
      best = degrees;
    }
  }
  return best;
}

TEST(TextPage, NoiseAndSkewAreTheSameEveryTime) {
  sim::PageContent clean, rough;
  clean.kind = rough.kind = "text";
  rough.noise = true;
  rough.skewDegrees = 2;
  const PageRaster straight = sim::RenderTextPage(3, 100, clean);
  const PageRaster turned = sim::RenderTextPage(3, 100, rough);
  // Rendering the same rough page again gives identical pixels, so noise and skew come out the
  // same on every run.
  EXPECT_EQ(turned.Pixels(), sim::RenderTextPage(3, 100, rough).Pixels());
  EXPECT_EQ(LineAngle(straight), 0);
  EXPECT_EQ(LineAngle(turned), 2);  // counter-clockwise: the lines rise to the right
  rough.skewDegrees = -1;
  EXPECT_EQ(LineAngle(sim::RenderTextPage(3, 100, rough)), -1);
  // Off-white paper with grain where the clean page is blank white.
  int blank = 0, grain = 0;
  // Row 1050 of 1100 sits in the bottom margin. There the clean page is pure white, while the
  // rough page's neighbouring rows differ in over 400 of its 850 columns.
  for (int x = 0; x < 850; ++x) {
    blank += straight.At(x, 1050) == 255;
    grain += turned.At(x, 1050) != turned.At(x, 1051);
  }
  EXPECT_EQ(blank, 850);
  EXPECT_GT(grain, 400);
}

}  // namespace
