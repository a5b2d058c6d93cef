// Page files to thumbnails: every format the scanner sends and the forms a page file takes,
// checked by size and by the colours of the picture's two halves; damaged files give the
// "cannot show" picture.
#include <gtest/gtest.h>
#include <tiff.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "job_pdf/job_pdf.h"
#include "page_thumbnails/drawn_pictures.h"
#include "page_thumbnails/thumbnail.h"
#include "simulator/pdf_page.h"
#include "tests/page_thumbnails/thumbnail_fixtures.h"

namespace thumbnails_test {
namespace {

using page_thumbnails::BoxSize;
using page_thumbnails::MakeThumbnail;
using page_thumbnails::Thumbnail;
using page_thumbnails::ThumbnailKind;

// A square box, so the longer side sets the scale: both 800 x 600 and 160 x 120 fit it as 40 x 30.
const BoxSize kBox{40, 40};
// Red and blue have three different channel values, so a swapped or dropped channel changes the
// measured mean; white and black are the only two values a 1-bit page holds.
const Rgb kRed{200, 30, 40}, kBlue{20, 60, 210}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

std::string Describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The picture's halves, leaving out the columns next to the middle where JPEG blurs the edge.
::testing::AssertionResult Halves(const Thumbnail& t, Rgb left, Rgb right, int tolerance) {
  // Anything but a picture fails at once with the thumbnail's own reason, so a decode failure is
  // not reported as wrong colours.
  if (t.kind != ThumbnailKind::Picture) return ::testing::AssertionFailure() << "not a picture: " << t.reason;
  const int w = t.image.width;
  // For w = 40, the left mean covers columns 0 to 17 and the right mean covers columns 22 to 39.
  const Rgb seen[2] = {MeanOf(t.image, 0, w / 2 - 2), MeanOf(t.image, w / 2 + 2, w)};
  const Rgb wanted[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    // Each channel is checked separately, so one channel off by more than the tolerance fails that
    // half; with every pixel equal, the mean is exact, which is why a tolerance of 0 can pass.
    if (std::abs(seen[i].r - wanted[i].r) > tolerance || std::abs(seen[i].g - wanted[i].g) > tolerance ||
        std::abs(seen[i].b - wanted[i].b) > tolerance)
      return ::testing::AssertionFailure() << (i ? "right" : "left") << " half " << Describe(seen[i]) << ", wanted "
                                           << Describe(wanted[i]);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CannotShow(const Thumbnail& t, BoxSize box) {
  if (t.kind != ThumbnailKind::CannotShow) return ::testing::AssertionFailure() << "shown as a picture or an icon";
  if (t.reason.empty()) return ::testing::AssertionFailure() << "no reason given";
  // The pixels must equal the picture drawn for the same box, and the size must equal PageShapeIn
  // of that box, so both the drawing and its proportions are checked.
  if (t.image.pixels != page_thumbnails::CannotShowPicture(box).pixels ||
      BoxSize{t.image.width, t.image.height} != page_thumbnails::PageShapeIn(box))
    return ::testing::AssertionFailure() << "not the cannot-show picture";
  return ::testing::AssertionSuccess();
}

class Thumbnails : public ::testing::Test {
 protected:
  // Writes the bytes to a file in the test's folder and makes the thumbnail from that path, so
  // MakeThumbnail is exercised through a real file.
  Thumbnail Of(const std::string& name, const std::string& bytes, BoxSize box = kBox) {
    folder.Write(name, bytes);
    return MakeThumbnail(folder.File(name), box);
  }
  // gtest builds a new fixture object for each test, so every test gets its own folder.
  TempFolder folder;
};

struct JpegCase {
  const char* name;
  JpegKind kind;
  Rgb left, right;
};

TEST_F(Thumbnails, JpegPagesOfEveryKindKeepTheirColoursAndProportions) {
  const Rgb greyLeft{60, 60, 60}, greyRight{220, 220, 220};
  const JpegCase cases[] = {
      {"baseline", JpegKind::Baseline, kRed, kBlue},
      {"progressive", JpegKind::Progressive, kRed, kBlue},
      {"grey", JpegKind::Grey, greyLeft, greyRight},
      {"CMYK", JpegKind::Cmyk, Rgb{255, 0, 255}, Rgb{0, 255, 255}},
  };
  for (const JpegCase& c : cases) {
    // The loop runs all cases in one test, so the trace names the case that failed.
    SCOPED_TRACE(c.name);
    // 8:6 into 40 x 40 is 40 x 30; decoded at an eighth (100 x 75), then averaged.
    const Thumbnail t = Of("page.jpg", MakeJpeg(c.kind, 800, 600, c.left, c.right));
    EXPECT_EQ(t.image.width, 40);
    EXPECT_EQ(t.image.height, 30);
    EXPECT_EQ(t.pageCount, 1);
    // A tolerance of 10 leaves room for lossy JPEG coding and the 4:2:0 colour sampling MakeJpeg
    // uses.
    EXPECT_TRUE(Halves(t, c.left, c.right, 10));
  }
}

TEST_F(Thumbnails, ASmallPageIsEnlargedToTheBoxAndATallOneFitsItsHeight) {
  // A 16 x 8 page in a 64 x 64 box is enlarged fourfold to 64 x 32, keeping its 2:1 proportions.
  const Thumbnail small = Of("small.jpg", MakeJpeg(JpegKind::Baseline, 16, 8, kRed, kBlue), BoxSize{64, 64});
  EXPECT_EQ(small.image.width, 64);
  EXPECT_EQ(small.image.height, 32);
  // Each half has only 8 source columns, so JPEG's blur near the edge is enlarged along with them;
  // the tolerance is widened to 16.
  EXPECT_TRUE(Halves(small, kRed, kBlue, 16));
  // An A4 page at 300 dpi in a 120 x 160 box: full height, width by the page's proportions.
  const Thumbnail a4 = Of("a4.jpg", MakeJpeg(JpegKind::Baseline, 2480, 3508, kWhite, kBlack), BoxSize{120, 160});
  // 2480 * 160 / 3508 is about 113.1, which truncates to 113.
  EXPECT_EQ(a4.image.width, 113);
  EXPECT_EQ(a4.image.height, 160);
  EXPECT_TRUE(Halves(a4, kWhite, kBlack, 6));
}

struct TiffCase {
  const char* name;
  TiffPage page;
  Rgb left, right;  // as shown
};

TEST_F(Thumbnails, TiffPagesInTheFormsScannersWriteAndOthers) {
  const Rgb grey{90, 90, 90}, light{230, 230, 230};
  // Every case is 160 x 120, which fits the 40 x 40 box as 40 x 30; rowsPerStrip stays 0, one
  // strip, unless a case gives it.
  auto page = [](int bits, int samples, int photometric, int compression, Rgb left, Rgb right, int rowsPerStrip = 0) {
    TiffPage p;
    p.width = 160;
    p.height = 120;
    p.bits = bits;
    p.samples = samples;
    p.photometric = photometric;
    p.compression = compression;
    p.rowsPerStrip = rowsPerStrip;
    p.left = left;
    p.right = right;
    return p;
  };
  // The colours as shown equal those written: WriteTiff inverts the stored values for
  // white-is-zero, so a reader that honours the photometric tag gets them back.
  const TiffCase cases[] = {
      {"1-bit white-is-zero, CCITT G4", page(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, kBlack, kWhite),
       kBlack, kWhite},
      {"1-bit black-is-zero, uncompressed strips of 7 rows",
       page(1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, kWhite, kBlack, 7), kWhite, kBlack},
      {"8-bit grey, LZW", page(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, grey, light), grey, light},
      {"8-bit grey white-is-zero", page(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, grey, light), grey, light},
      {"8-bit RGB, Deflate", page(8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, kRed, kBlue), kRed, kBlue},
      {"8-bit RGB, PackBits, rows one by one", page(8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, kRed, kBlue, 1), kRed,
       kBlue},
      {"16-bit grey, through the general reader", page(16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, grey, light),
       grey, light},
  };
  for (const TiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    // TIFFOpen in write mode truncates, so each case replaces page.tif with its single page.
    WriteTiff(folder.File("page.tif"), {c.page});
    const Thumbnail t = MakeThumbnail(folder.File("page.tif"), kBox);
    EXPECT_EQ(t.image.width, 40);
    EXPECT_EQ(t.image.height, 30);
    // These files are stored losslessly, so a tolerance of 2 leaves room only for averaging.
    EXPECT_TRUE(Halves(t, c.left, c.right, 2));
  }
}

// Stored bottom row first and read in bands through the general reader: the top stays on top.
TEST_F(Thumbnails, TiffStoredBottomRowFirstKeepsItsTopOnTop) {
  const Rgb dark{40, 40, 40}, light{220, 220, 220};
  TiffPage page;
  page.width = 160;
  page.height = 120;
  // 16 bits per sample, a form this test reads through the general reader.
  page.bits = 16;
  // Eight rows per strip gives 15 strips for the 120 rows.
  page.rowsPerStrip = 8;
  page.left = page.right = dark;
  page.lowerHalf = light;
  // With rows stored bottom first, the light lower half is the first to be written.
  page.bottomUp = true;
  WriteTiff(folder.File("page.tif"), {page});
  const Thumbnail t = MakeThumbnail(folder.File("page.tif"), kBox);
  ASSERT_EQ(t.kind, ThumbnailKind::Picture) << t.reason;
  // Each of the 30 thumbnail rows covers 4 page rows, so rows 0 to 14 should be dark and 15 to 29
  // light; rows 13 to 16, next to the boundary, are not checked.
  ASSERT_EQ(t.image.height, 30);
  // Left and right share one colour, so the left edge, the middle and the right edge should all
  // agree.
  for (const int x : {0, t.image.width / 2, t.image.width - 1}) {
    for (const int y : {0, 5, 12}) EXPECT_NEAR(t.image.At(x, y)[0], dark.r, 2) << x << ", " << y;
    for (const int y : {17, 24, 29}) EXPECT_NEAR(t.image.At(x, y)[0], light.r, 2) << x << ", " << y;
  }
}

// A reduced-resolution copy that fills the box is read in place of the page; one too small is not.
TEST_F(Thumbnails, TiffReducedCopyIsReadWhenLargeEnough) {
  // The full page is red and its reduced copy blue, so the colour of the thumbnail tells which one
  // was read.
  TiffPage full;
  full.width = 400;
  full.height = 300;
  full.samples = 3;
  full.photometric = PHOTOMETRIC_RGB;
  full.left = full.right = kRed;
  TiffPage reduced = full;
  reduced.width = 100;
  reduced.height = 75;
  reduced.reduced = true;
  reduced.left = reduced.right = kBlue;
  WriteTiff(folder.File("pyramid.tif"), {full, reduced});
  // A 40 x 40 box needs 40 x 30, which the 100 x 75 copy covers, so the result is all blue with
  // tolerance 0.
  EXPECT_TRUE(Halves(MakeThumbnail(folder.File("pyramid.tif"), kBox), kBlue, kBlue, 0));
  // A 200 x 200 box needs 200 x 150, more than the 100 x 75 copy holds, so the 400 x 300 red page
  // is scaled down instead.
  const Thumbnail large = MakeThumbnail(folder.File("pyramid.tif"), BoxSize{200, 200});
  EXPECT_EQ(large.image.width, 200);
  EXPECT_TRUE(Halves(large, kRed, kRed, 0));
}

TEST_F(Thumbnails, PdfShowsItsFirstPageWhenThatIsAScannedImageElseTheIconWithTheCount) {
  // Job PDFs as the programs write them: JPEG pages byte for byte, TIFF pages as Flate samples.
  folder.Write("1.jpg", MakeJpeg(JpegKind::Baseline, 800, 600, kRed, kBlue));
  TiffPage bw;
  bw.width = 160;
  bw.height = 120;
  bw.bits = 1;
  bw.photometric = PHOTOMETRIC_MINISWHITE;
  bw.left = kBlack;
  bw.right = kWhite;
  WriteTiff(folder.File("2.tif"), {bw});
  // The simulator's PDF page stands for a page of text and drawings rather than a scanned image.
  folder.Write("3.pdf", sim::PdfPage(3, 0)->Bytes());
  // The three job PDFs differ in which page comes first: the JPEG, the 1-bit TIFF, or the drawn
  // PDF page.
  ASSERT_TRUE(job_pdf::WriteJobPdf({folder.File("1.jpg"), folder.File("2.tif"), folder.File("3.pdf")},
                                   folder.File("jpeg-first.pdf"))
                  .written);
  ASSERT_TRUE(job_pdf::WriteJobPdf({folder.File("2.tif"), folder.File("1.jpg")}, folder.File("tiff-first.pdf")).written);
  ASSERT_TRUE(job_pdf::WriteJobPdf({folder.File("3.pdf"), folder.File("1.jpg")}, folder.File("drawn-first.pdf")).written);

  const Thumbnail jpegFirst = MakeThumbnail(folder.File("jpeg-first.pdf"), kBox);
  // pageCount counts every page of the job PDF, not only the one shown.
  EXPECT_EQ(jpegFirst.pageCount, 3);
  EXPECT_EQ(jpegFirst.image.height, 30);
  EXPECT_TRUE(Halves(jpegFirst, kRed, kBlue, 10));

  const Thumbnail tiffFirst = MakeThumbnail(folder.File("tiff-first.pdf"), kBox);
  EXPECT_EQ(tiffFirst.pageCount, 2);
  // The 1-bit page still comes back black and white within 2 after passing through the PDF.
  EXPECT_TRUE(Halves(tiffFirst, kBlack, kWhite, 2));

  // A page of text and drawings (the simulator's PDF pages) is not rendered.
  for (const char* name : {"drawn-first.pdf", "3.pdf"}) {
    SCOPED_TRACE(name);
    const Thumbnail icon = MakeThumbnail(folder.File(name), kBox);
    EXPECT_EQ(icon.kind, ThumbnailKind::DocumentIcon);
    // The drawn-first job holds two pages, while the simulator page alone holds one.
    EXPECT_EQ(icon.pageCount, std::string(name) == "3.pdf" ? 1 : 2);
    // DocumentIcon takes only the box, so the same icon is expected whatever the count; the count
    // travels in pageCount.
    EXPECT_EQ(icon.image.pixels, page_thumbnails::DocumentIcon(kBox).pixels);
  }
}

TEST_F(Thumbnails, DamagedAndForeignFilesGiveTheCannotShowPicture) {
  const std::string jpeg = MakeJpeg(JpegKind::Baseline, 80, 60, kRed, kBlue);
  WriteTiff(folder.File("good.tif"), {TiffPage{}});
  // Reads the whole valid TIFF back in binary, so the cases below can cut it.
  std::ifstream tiffIn(folder.File("good.tif"), std::ios::binary);
  std::stringstream tiffBytes;
  tiffBytes << tiffIn.rdbuf();
  const std::string tiff = tiffBytes.str();
  const std::string pdf = sim::PdfPage(1, 0)->Bytes();

  // Every case is written under the one name damaged, replacing the body of the previous case.
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"plain text", "not a page at all"},
      {"JPEG cut inside its header", jpeg.substr(0, 20)},
      {"JPEG with a broken frame header", jpeg.substr(0, 2) + std::string(400, '\xFF') + jpeg.substr(402)},
      {"TIFF header only", tiff.substr(0, 8)},
      {"TIFF cut short", tiff.substr(0, tiff.size() - 3000)},
      {"PDF header and nothing else", "%PDF-1.4\n%%EOF\n"},
      {"PDF cut in half", pdf.substr(0, pdf.size() / 2)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(CannotShow(Of("damaged", bytes), kBox));
  }
  // A path with no file behind it also gives the cannot-show picture, not an error.
  EXPECT_TRUE(CannotShow(MakeThumbnail(folder.File("no such file"), kBox), kBox));
}

// A JPEG cut short decodes with a warning; like a viewer, the thumbnail shows what arrived.
TEST_F(Thumbnails, JpegCutShortShowsWhatArrived) {
  // Both halves are red, so any part that decodes should show one colour.
  const std::string jpeg = MakeJpeg(JpegKind::Baseline, 800, 600, kRed, kRed);
  const Thumbnail t = Of("cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  ASSERT_EQ(t.kind, ThumbnailKind::Picture);
  // Only the top 5 rows are measured, since they come from the start of the file, which is within
  // the two thirds that arrived; the copy is cut down to those rows, 3 bytes per pixel.
  page_thumbnails::RgbImage top = t.image;
  top.height = 5;
  top.pixels.resize(static_cast<size_t>(top.width) * top.height * 3);
  const Rgb seen = MeanOf(top, 0, top.width);
  EXPECT_NEAR(seen.r, kRed.r, 10);
  EXPECT_NEAR(seen.g, kRed.g, 10);
}

}  // namespace
}  // namespace thumbnails_test
