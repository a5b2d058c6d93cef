// The page images are files a viewer opens: checked with a real JPEG decoder and by
// walking the TIFF and PDF structures, padded or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <cstring>
#include <regex>

#include <jpeglib.h>

#include "simulator/image_layout.h"
#include "simulator/page_image.h"
#include "simulator/page_raster.h"

namespace {

using sim::PageRaster;

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;
};

Decoded DecodeJpeg(const std::string& bytes) {
  Decoded d;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = [](j_common_ptr c) { throw std::runtime_error(c->err->jpeg_message_table[c->err->msg_code]); };
  jpeg_create_decompress(&cinfo);
  try {
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.components = cinfo.output_components;
    d.pixels.resize(static_cast<size_t>(d.width) * d.height * d.components);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = d.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * d.width * d.components;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    d.ok = jerr.num_warnings == 0;
  } catch (const std::exception&) {
    d.ok = false;
  }
  jpeg_destroy_decompress(&cinfo);
  return d;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s.at(at + i));
  return v;
}

// Every offset the cross-reference table gives must land on its object.
void ExpectPdfStructure(const std::string& pdf, long page) {
  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  const size_t sx = pdf.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const size_t xref = std::stoul(pdf.substr(sx + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::smatch m;
  const std::string table = pdf.substr(xref);
  ASSERT_TRUE(std::regex_search(table, m, std::regex("^xref\n0 (\\d+)\n")));
  const int count = std::stoi(m[1]);
  size_t at = xref + m[0].length() + 20;  // past the free entry
  for (int object = 1; object < count; ++object, at += 20) {
    const size_t offset = std::stoul(pdf.substr(at, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"), 0) << object;
  }
  // Each stream's /Length is exactly its content.
  const std::regex stream("/Length (\\d+) >>\nstream\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), stream); it != std::sregex_iterator(); ++it) {
    const size_t start = it->position() + it->length();
    EXPECT_EQ(pdf.compare(start + std::stoul((*it)[1]), 10, "\nendstream"), 0);
  }
  EXPECT_NE(pdf.find("(Page " + std::to_string(page) + ") Tj"), std::string::npos);
}

TEST(PageImage, RasterShowsItsPageNumber) {
  const PageRaster seven = PageRaster::ForPage(7), eight = PageRaster::ForPage(8);
  int ink = 0, differing = 0;
  for (int y = 40; y < 40 + 7 * 8; ++y)
    for (int x = 40; x < PageRaster::kWidth - 40; ++x) {
      ink += seven.At(x, y) == 0;
      differing += seven.At(x, y) != eight.At(x, y);
    }
  EXPECT_GT(ink, 1000);       // "Page 7" written large
  EXPECT_GT(differing, 100);  // and the digit differs from page 8's
}

TEST(PageImage, JpegDecodesToItsPage) {
  for (long page : {1L, 42L, 123456L}) {
    SCOPED_TRACE(page);
    const Decoded d = DecodeJpeg(sim::MakePageImage("jpeg", page, 0)->Bytes());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, PageRaster::kWidth);
    EXPECT_EQ(d.height, PageRaster::kHeight);
    EXPECT_EQ(d.components, 1);
    const PageRaster same = PageRaster::ForPage(page), next = PageRaster::ForPage(page + 1);
    const double own = MeanDifference(d.pixels, same.Pixels());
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
    EXPECT_GE(padded.size(), plain.size() + extra);
    EXPECT_LT(padded.size(), plain.size() + extra + 4);
    const Decoded d = DecodeJpeg(padded);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, reference.pixels);
  }
}

TEST(PageImage, TiffHoldsThePagePixels) {
  for (uint64_t padTo : {0ULL, 1000000ULL}) {
    SCOPED_TRACE(padTo);
    const std::string tiff = sim::MakePageImage("tiff", 9, padTo)->Bytes();
    EXPECT_GE(tiff.size(), padTo);
    ASSERT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    const uint32_t ifd = Le(tiff, 4, 4);
    const uint32_t entries = Le(tiff, ifd, 2);
    std::map<uint32_t, uint32_t> tags;
    for (uint32_t i = 0; i < entries; ++i) {
      const size_t e = ifd + 2 + 12 * i;
      tags[Le(tiff, e, 2)] = Le(tiff, e + 2, 2) == 3 ? Le(tiff, e + 8, 2) : Le(tiff, e + 8, 4);
    }
    EXPECT_EQ(tags[256], static_cast<uint32_t>(PageRaster::kWidth));
    EXPECT_EQ(tags[257], static_cast<uint32_t>(PageRaster::kHeight));
    EXPECT_EQ(tags[258], 8u);
    EXPECT_EQ(tags[259], 1u);
    const PageRaster raster = PageRaster::ForPage(9);
    const auto& pixels = raster.Pixels();
    ASSERT_EQ(tags[279], pixels.size());
    ASSERT_LE(tags[273] + tags[279], tiff.size());
    EXPECT_EQ(0, std::memcmp(tiff.data() + tags[273], pixels.data(), pixels.size()));
  }
}

TEST(PageImage, PdfCrossReferencesHoldWithAndWithoutPadding) {
  for (uint64_t padTo : {0ULL, 5000ULL, 1234567ULL}) {
    SCOPED_TRACE(padTo);
    const std::string pdf = sim::MakePageImage("pdf", 12, padTo)->Bytes();
    EXPECT_GE(pdf.size(), padTo);
    if (padTo > 0) {
      EXPECT_LT(pdf.size(), padTo + 16);
    }
    ExpectPdfStructure(pdf, 12);
  }
}

TEST(PageImage, ReadingInPiecesGivesTheWholeBody) {
  const auto layout = sim::MakePageImage("jpeg", 3, 300000);
  const std::string whole = layout->Bytes();
  std::string pieces;
  for (uint64_t offset = 0; offset < layout->Size();) {
    const size_t n = std::min<uint64_t>(7919, layout->Size() - offset);  // odd size: crosses every boundary
    std::string piece(n, '\0');
    layout->Read(offset, n, piece.data());
    pieces += piece;
    offset += n;
  }
  EXPECT_TRUE(pieces == whole);
  EXPECT_THROW(layout->Read(layout->Size() - 1, 2, pieces.data()), std::out_of_range);
}

// "mixed" takes the three formats in turn: each page is exactly the page of its own format.
TEST(PageImage, MixedFormatTakesTheThreeInTurn) {
  const std::pair<long, const char*> pages[] = {{1, "jpeg"}, {2, "tiff"}, {3, "pdf"}, {4, "jpeg"}, {8, "tiff"}};
  for (const auto& [page, format] : pages) {
    EXPECT_EQ(sim::PageFormat("mixed", page), format) << page;
    EXPECT_EQ(sim::MakePageImage("mixed", page, 0)->Bytes(), sim::MakePageImage(format, page, 0)->Bytes()) << page;
  }
  EXPECT_EQ(sim::PageFormat("tiff", 1), "tiff");
  EXPECT_EQ(sim::ContentTypeForFormat(sim::PageFormat("mixed", 3)), "application/pdf");
}

}  // namespace
