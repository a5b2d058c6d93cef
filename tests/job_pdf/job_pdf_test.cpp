// WriteJobPdf against small page files: what goes in comes out unchanged (JPEG bytes, TIFF
// samples, PDF pages), pages are sized from their resolution, broken files are left out and
// named, and qpdf finds nothing wrong with any document written.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QUtil.hh>
#include <tiffio.h>

#include "job_pdf/job_pdf.h"
#include "job_pdf/job_pdf_name.h"
#include "tests/job_pdf/page_fixtures.h"
#include "tests/job_pdf/pdf_contents.h"
#include "tests/job_pdf/temp_folder_fixture.h"

namespace job_pdf_test {
namespace {

namespace fs = std::filesystem;
using job_pdf::PdfResult;

// qpdf names come back with their slash, as "/DCTDecode"; any other value is unparsed, so an
// absent key gives "null".
std::string Name(QPDFObjectHandle dict, const char* key) {
  auto value = dict.getKey(key);
  return value.isName() ? value.getName() : value.unparse();
}

TEST_F(JobPdfTest, JpegPagesAreEmbeddedByteForByte) {
  struct Case {
    const char* file;
    JpegFixture fixture;
    const char* colorSpace;
  };
  // The fixture fields are width, height, components, JFIF marker, density unit and the two
  // densities; one component is expected as /DeviceGray and three as /DeviceRGB.
  const std::vector<Case> cases = {
      {"grey.jpg", {80, 60, 1, true, 1, 200, 200}, "/DeviceGray"},
      {"colour.jpg", {64, 48, 3, false, 0, 0, 0}, "/DeviceRGB"},
      // Content decides, not the name the page was saved under.
      {"named-as-tiff.tif", {33, 21, 3, true, 1, 300, 300}, "/DeviceRGB"},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) files.push_back(Put(c.file, MakeJpeg(c.fixture)));

  const PdfResult result = Write(files);
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_TRUE(result.leftOut.empty());
  WrittenPdf pdf(Out());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    QPDFObjectHandle image = pdf.Image(i);
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(Name(image.getDict(), "/Filter"), "/DCTDecode");
    EXPECT_EQ(Name(image.getDict(), "/ColorSpace"), cases[i].colorSpace);
    EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), cases[i].fixture.width);
    EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), cases[i].fixture.height);
    EXPECT_EQ(image.getDict().getKey("/BitsPerComponent").getIntValue(), 8);
    // The raw, undecoded stream must equal the file's bytes: the JPEG is embedded without
    // recompression.
    const auto raw = image.getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), ReadFile(files[i]));
  }
}

TEST_F(JobPdfTest, TiffPagesKeepTheirSamples) {
  struct Case {
    const char* name;
    TiffFixture fixture;
    const char* colorSpace;
    int bits;
    bool inverted;  // min-is-white: samples kept, /Decode [1 0]
    bool palette = false;  // indexes into a grey ramp: each sample given as R, G and B
  };
  TiffFixture bilevelG4;
  bilevelG4.bits = 1;
  bilevelG4.photometric = PHOTOMETRIC_MINISWHITE;
  bilevelG4.compression = COMPRESSION_CCITTFAX4;
  // The copies start from the G4 case and change only photometric, compression and bit order.
  TiffFixture bilevelReversed = bilevelG4;
  bilevelReversed.photometric = PHOTOMETRIC_MINISBLACK;
  bilevelReversed.compression = COMPRESSION_PACKBITS;
  bilevelReversed.fillOrder = FILLORDER_LSB2MSB;
  TiffFixture grey;
  grey.compression = COMPRESSION_LZW;
  grey.rowsPerStrip = 4;  // several strips, the last one short
  TiffFixture grey16;
  grey16.bits = 16;
  TiffFixture rgb;
  rgb.samples = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.compression = COMPRESSION_ADOBE_DEFLATE;
  rgb.rowsPerStrip = 7;
  TiffFixture rgb16 = rgb;
  rgb16.bits = 16;
  rgb16.compression = COMPRESSION_NONE;
  // Tiles over the right and bottom edges; a palette in strips, decoded a band at a time.
  TiffFixture greyTiles = grey;
  greyTiles.tileSize = 16;
  TiffFixture bilevelTiles = bilevelReversed;
  bilevelTiles.tileSize = 16;
  TiffFixture rgb16Tiles = rgb16;
  rgb16Tiles.tileSize = 32;
  TiffFixture palette;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.compression = COMPRESSION_ADOBE_DEFLATE;
  palette.rowsPerStrip = 3;
  TiffFixture paletteTiles = palette;
  paletteTiles.tileSize = 16;
  // Stored bottom row first: each band is read from the other end of the file.
  TiffFixture paletteBottomUp = palette;
  paletteBottomUp.bottomUp = true;
  TiffFixture paletteTilesBottomUp = paletteTiles;
  paletteTilesBottomUp.bottomUp = true;
  const std::vector<Case> cases = {
      {"1-bit G4 min-is-white", bilevelG4, "/DeviceGray", 1, true},
      {"1-bit PackBits, reversed bit order", bilevelReversed, "/DeviceGray", 1, false},
      {"8-bit grey LZW in strips", grey, "/DeviceGray", 8, false},
      {"16-bit grey", grey16, "/DeviceGray", 16, false},
      {"8-bit RGB Deflate", rgb, "/DeviceRGB", 8, false},
      {"16-bit RGB", rgb16, "/DeviceRGB", 16, false},
      {"8-bit grey in tiles", greyTiles, "/DeviceGray", 8, false},
      {"1-bit in tiles", bilevelTiles, "/DeviceGray", 1, false},
      {"16-bit RGB in tiles", rgb16Tiles, "/DeviceRGB", 16, false},
      {"palette in strips", palette, "/DeviceRGB", 8, false, true},
      {"palette in tiles", paletteTiles, "/DeviceRGB", 8, false, true},
      {"palette in strips, bottom up", paletteBottomUp, "/DeviceRGB", 8, false, true},
      {"palette in tiles, bottom up", paletteTilesBottomUp, "/DeviceRGB", 8, false, true},
  };
  std::vector<std::string> files;
  for (size_t i = 0; i < cases.size(); ++i) {
    files.push_back(Path("page-" + std::to_string(i) + ".tif"));
    WriteTiff(files.back(), cases[i].fixture);
  }
  const PdfResult result = Write(files);
  ASSERT_TRUE(result.written) << result.error;
  ASSERT_EQ(result.pagesWritten, cases.size());
  WrittenPdf pdf(Out());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    QPDFObjectHandle image = pdf.Image(i);
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(Name(image.getDict(), "/Filter"), "/FlateDecode");
    EXPECT_EQ(Name(image.getDict(), "/ColorSpace"), cases[i].colorSpace);
    EXPECT_EQ(image.getDict().getKey("/BitsPerComponent").getIntValue(), cases[i].bits);
    // An absent /Decode unparses as "null"; only min-is-white expects [ 1 0 ], which lets the
    // stored samples stay as they are.
    EXPECT_EQ(image.getDict().getKey("/Decode").unparse(), cases[i].inverted ? "[ 1 0 ]" : "null");
    // qpdf_dl_generalized undoes the Flate filter, so the bytes compare with the uncompressed
    // samples from TiffSamples.
    const auto data = image.getStreamData(qpdf_dl_generalized);
    const std::vector<unsigned char> got(data->getBuffer(), data->getBuffer() + data->getSize());
    std::vector<unsigned char> want = TiffSamples(cases[i].fixture);
    if (cases[i].palette) {
      std::vector<unsigned char> rgbWant;
      // A palette index i is expected as the triple i, i, i, so index 37 gives 37, 37, 37, one
      // grey per index.
      for (unsigned char index : want) rgbWant.insert(rgbWant.end(), 3, index);
      want = rgbWant;
    }
    EXPECT_EQ(got, want);
  }
  EXPECT_NE(ReadFile(Out()).find("%PDF-1.5"), std::string::npos) << "16-bit samples need PDF 1.5";
}

// What a reader shows: black where the TIFF is black, for each way a TIFF says it.
TEST_F(JobPdfTest, TiffPagesRenderAsTheyLook) {
  struct Case {
    const char* name;
    TiffFixture fixture;
  };
  TiffFixture whiteIsZero;
  whiteIsZero.bits = 1;
  whiteIsZero.photometric = PHOTOMETRIC_MINISWHITE;
  whiteIsZero.compression = COMPRESSION_CCITTFAX4;
  whiteIsZero.xres = whiteIsZero.yres = 72;
  TiffFixture grey;
  grey.xres = grey.yres = 72;
  TiffFixture rgb;
  rgb.samples = 3;
  rgb.photometric = PHOTOMETRIC_RGB;
  rgb.xres = rgb.yres = 72;
  for (const Case& c : {Case{"1-bit min-is-white", whiteIsZero}, Case{"grey", grey}, Case{"RGB", rgb}}) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("render.tif");
    WriteTiff(file, c.fixture);
    ASSERT_TRUE(Write({file}).written);
    // Grey fixtures are rendered to one channel and RGB to three, and are read back through
    // shown.channels.
    const bool greyOut = c.fixture.samples == 1;
    // Four device pixels per image pixel; the centre of each block is the image pixel itself.
    constexpr int kScale = 4;
    // At 72 dpi one image pixel is one point, so rendering at four times the pixel size gives a 4
    // by 4 block of device pixels per image pixel.
    const Rendered shown = RenderFirstPage(Out(), c.fixture.width * kScale, c.fixture.height * kScale, greyOut);
    ASSERT_EQ(shown.width, static_cast<int>(c.fixture.width) * kScale);
    ASSERT_EQ(shown.height, static_cast<int>(c.fixture.height) * kScale);
    const auto samples = TiffSamples(c.fixture);
    // Rows are padded to whole bytes: a 1-bit row 20 pixels wide takes (20 + 7) / 8 = 3 bytes.
    const size_t rowBytes = (c.fixture.width * c.fixture.samples * c.fixture.bits + 7) / 8;
    int wrong = 0;
    for (std::uint32_t y = 0; y < c.fixture.height; ++y) {
      for (std::uint32_t x = 0; x < c.fixture.width * c.fixture.samples; ++x) {
        const std::uint32_t pixel = x / c.fixture.samples, sample = x % c.fixture.samples;
        int expected = 0;
        if (c.fixture.bits == 1) {
          // Bits run from the most significant one: x = 9 falls in byte 1, with mask 0x80 >> 1 =
          // 0x40.
          const bool set = samples[y * rowBytes + x / 8] & (0x80 >> (x % 8));
          // A set bit is expected black (0) when the TIFF is min-is-white and white (255)
          // otherwise; a clear bit is the opposite.
          expected = set == (c.fixture.photometric == PHOTOMETRIC_MINISWHITE) ? 0 : 255;
        } else {
          expected = samples[y * rowBytes + x];
        }
        // This is the middle of the pixel's 4 by 4 block, so image pixel (1, 0) is read at device
        // pixel (6, 2).
        const size_t at = (static_cast<size_t>(y * kScale + kScale / 2) * shown.width + pixel * kScale + kScale / 2);
        const int got = shown.pixels[at * shown.channels + sample];
        // A difference of one level is tolerated.
        if (std::abs(got - expected) > 1) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(JobPdfTest, PdfPagesAreCopiedWhole) {
  const std::string first = Put("image-1.pdf", MakePdf(1));
  const std::string middle = Put("image-2.jpg", MakeJpeg({}));
  const std::string last = Put("image-3.pdf", MakePdf(3));
  const PdfResult result = Write({first, middle, last});
  ASSERT_TRUE(result.written) << result.error;
  ASSERT_EQ(result.pagesWritten, 3u);
  WrittenPdf pdf(Out());
  // Pages 0 and 2 come from the two PDFs and page 1 from the JPEG between them; each copied page
  // is compared with the first page of its source.
  for (const auto& [index, path] : {std::pair<size_t, std::string>{0, first}, {2, last}}) {
    WrittenPdf source(path);
    std::string got, want;
    const auto a = pdf.Page(index).getObjectHandle().getKey("/Contents").getStreamData();
    const auto b = source.Page(0).getObjectHandle().getKey("/Contents").getStreamData();
    got.assign(reinterpret_cast<const char*>(a->getBuffer()), a->getSize());
    want.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    EXPECT_EQ(got, want);
    // The copied text names the page by its place, Page 1 and Page 3, so if the two PDFs were
    // swapped the check would fail.
    EXPECT_NE(got.find("(Page " + std::to_string(index + 1) + ")"), std::string::npos);
    // The font the page's text needs came along.
    EXPECT_TRUE(pdf.Page(index).getObjectHandle().getKey("/Resources").getKey("/Font").isDictionary());
    EXPECT_EQ(pdf.Width(index), 612);
  }
  EXPECT_TRUE(pdf.Image(1).isStream());
}

TEST_F(JobPdfTest, PageSizeComesFromTheImagesResolution) {
  struct Case {
    const char* name;
    std::string file;
    int scanDpi;
    double dpiX;
    double dpiY;
  };
  const auto jpeg = [&](const char* name, int unit, int x, int y, bool jfif = true) {
    return Put(name, MakeJpeg({100, 50, 1, jfif, unit, x, y}));
  };
  const auto tiff = [&](const char* name, float x, float y, int unit) {
    TiffFixture fixture;
    fixture.width = 100;
    fixture.height = 50;
    fixture.xres = x;
    fixture.yres = y;
    fixture.resolutionUnit = unit;
    WriteTiff(Path(name), fixture);
    return Path(name);
  };
  // The width is pixels * 72 / dpi, so 100 pixels at 200 dpi give 36 points. Dots per centimetre
  // are 2.54 times as many per inch, so 100 per cm is 254 dpi. An aspect-only JFIF or a unit-less
  // TIFF takes the scan's dpi, and with neither, 300 is used.
  const std::vector<Case> cases = {
      {"JFIF dots per inch", jpeg("a.jpg", 1, 200, 100), 600, 200, 100},
      {"JFIF dots per centimetre", jpeg("b.jpg", 2, 100, 100), 600, 254, 254},
      {"JFIF aspect only: the scan's", jpeg("c.jpg", 0, 1, 1), 150, 150, 150},
      {"no JFIF, no scan dpi: 300", jpeg("d.jpg", 1, 0, 0, false), 0, 300, 300},
      {"TIFF per inch", tiff("e.tif", 400, 400, RESUNIT_INCH), 150, 400, 400},
      {"TIFF per centimetre", tiff("f.tif", 100, 50, RESUNIT_CENTIMETER), 150, 254, 127},
      {"TIFF unit none: the scan's", tiff("g.tif", 5, 5, RESUNIT_NONE), 240, 240, 240},
      {"TIFF no resolution, no scan dpi: 300", tiff("h.tif", 0, 0, RESUNIT_INCH), 0, 300, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfResult result = Write({c.file}, c.scanDpi);
    ASSERT_TRUE(result.written) << result.error;
    WrittenPdf pdf(Out());
    // The tolerance covers sizes such as 100 * 72 / 254 = 28.35 points.
    EXPECT_NEAR(pdf.Width(0), 100 * 72.0 / c.dpiX, 1e-3);
    EXPECT_NEAR(pdf.Height(0), 50 * 72.0 / c.dpiY, 1e-3);
  }
}

// Whatever resolution a file claims, the page is one readers take: 3 to 14,400 units a side,
// larger pages in user units of more than a point.
TEST_F(JobPdfTest, PageSizeStaysWithinWhatReadersTake) {
  struct Case {
    const char* name;
    std::string file;
    int scanDpi;
    double width;  // points, as shown
    double height;
  };
  const auto tiff = [&](const char* name, std::uint32_t width, std::uint32_t height, float dpi) {
    TiffFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.bits = 1;
    fixture.compression = COMPRESSION_PACKBITS;
    fixture.xres = fixture.yres = dpi;
    WriteTiff(Path(name), fixture);
    return Path(name);
  };
  constexpr int kAbsurdDpi = std::numeric_limits<int>::max();
  // "a.jpg" falls back to 300 dpi, so 100 by 50 pixels give 24 by 12 points. The 1e30 and 1 dpi
  // files use the scan's 200, giving 36 by 18. One pixel at 300 dpi is 0.24 points, which is
  // raised to 3.
  const std::vector<Case> cases = {
      {"an absurd scan resolution: 300 dpi", Put("a.jpg", MakeJpeg({100, 50, 1, true, 0, 1, 1})), kAbsurdDpi, 24, 12},
      {"an absurd resolution of its own: the scan's", tiff("b.tif", 100, 50, 1e30f), 200, 36, 18},
      {"a resolution too low to be one: the scan's", tiff("c.tif", 100, 50, 1), 200, 36, 18},
      {"one pixel: the smallest page", Put("d.jpg", MakeJpeg({1, 1, 1, true, 1, 300, 300})), 0, 3, 3},
      {"a strip too thin, shape kept", tiff("e.tif", 200, 1, 600), 0, 600, 3},
      {"200 inches: still points", tiff("f.tif", 2000, 16, 10), 0, 14400, 115.2},
      {"more than 200 inches: user units", tiff("g.tif", 20000, 16, 10), 0, 144000, 115.2},
  };
  // The 200 by 1 strip at 600 dpi is 24 by 0.12 points; raising the height to 3 scales both sides
  // by 25, giving 600 by 3. At 10 dpi, 2000 pixels are exactly 14,400 points, while 20000 give
  // 144,000, which is beyond the limit and so needs a user unit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfResult result = Write({c.file}, c.scanDpi);
    ASSERT_TRUE(result.written) << result.error;
    WrittenPdf pdf(Out());
    QPDFObjectHandle unit = pdf.Page(0).getObjectHandle().getKey("/UserUnit");
    const double userUnit = unit.isNull() ? 1 : unit.getNumericValue();
    // Sizes are compared as shown, that is the stored box times /UserUnit, which counts as 1 when
    // the key is absent.
    EXPECT_NEAR(pdf.Width(0) * userUnit, c.width, c.width * 1e-3);
    EXPECT_NEAR(pdf.Height(0) * userUnit, c.height, c.height * 1e-3);
    for (const double side : {pdf.Width(0), pdf.Height(0)}) {
      EXPECT_GE(side, 3);
      EXPECT_LE(side, 14400);
    }
    // The file starts with the 1.6 header exactly when a user unit other than 1 was needed.
    EXPECT_EQ(ReadFile(Out()).rfind("%PDF-1.6", 0) == 0, userUnit != 1) << "user units need PDF 1.6";
  }
}

TEST_F(JobPdfTest, MultiPageTiffGivesEveryPage) {
  TiffFixture fixture;
  fixture.pages = 3;
  WriteTiff(Path("three.tif"), fixture);
  const PdfResult result = Write({Path("three.tif")});
  ASSERT_TRUE(result.written) << result.error;
  ASSERT_EQ(result.pagesWritten, 3u);
  WrittenPdf pdf(Out());
  for (int page = 0; page < 3; ++page) {
    // Each PDF page carries the samples of its own TIFF page, in order.
    const auto data = pdf.Image(page).getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(std::vector<unsigned char>(data->getBuffer(), data->getBuffer() + data->getSize()),
              TiffSamples(fixture, page));
  }
}

TEST_F(JobPdfTest, BrokenPageFilesAreLeftOutAndNamed) {
  const std::string jpeg = MakeJpeg({});
  const std::string good1 = Put("good-1.jpg", jpeg);
  const std::string good2 = Put("good-2.pdf", MakePdf(2));
  TiffFixture fixture;
  fixture.rowsPerStrip = 5;
  WriteTiff(Path("whole.tif"), fixture);
  const std::string tiffBytes = ReadFile(Path("whole.tif"));
  // Directory first, strips after: cutting off the end damages the image data.
  std::string damagedTiff = tiffBytes;
  // Bytes 4 and 5 of a little-endian TIFF hold the low half of the first directory's offset. When
  // the directory lies in the first half, the strips come after it and the last 200 bytes are cut
  // off; otherwise only the first 200 bytes are kept.
  const size_t ifd = damagedTiff[4] | (damagedTiff[5] << 8);
  damagedTiff.resize(ifd < damagedTiff.size() / 2 ? damagedTiff.size() - 200 : 200);
  const std::string pdf = MakePdf(9);
  // The last tile or strip spoilt: the rest would show, with a blank band where it was.
  TiffFixture tiles;
  tiles.compression = COMPRESSION_ADOBE_DEFLATE;
  tiles.tileSize = 16;
  WriteTiff(Path("tiles.tif"), tiles);
  DamageLastBlock(Path("tiles.tif"));
  TiffFixture palette;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.compression = COMPRESSION_LZW;
  palette.rowsPerStrip = 8;
  WriteTiff(Path("palette.tif"), palette);
  DamageLastBlock(Path("palette.tif"));
  TiffFixture paletteTiles = palette;
  paletteTiles.compression = COMPRESSION_ADOBE_DEFLATE;
  paletteTiles.tileSize = 16;
  WriteTiff(Path("palette-tiles.tif"), paletteTiles);
  DamageLastBlock(Path("palette-tiles.tif"));
  struct Broken {
    std::string path;
    const char* why;
  };
  const std::vector<Broken> broken = {
      {Path("missing.jpg"), "cannot be opened"},
      {Put("empty.jpg", ""), "empty file"},
      {Put("text.jpg", "<html>Not Found</html>"), "not a JPEG, TIFF or PDF file"},
      {Put("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), "truncated JPEG"},
      {Put("cut.pdf", pdf.substr(0, pdf.size() / 2)), "damaged PDF"},
      {Put("cut.tif", damagedTiff), ""},
      {Path("tiles.tif"), "Decod"},
      {Path("palette.tif"), "code"},
      {Path("palette-tiles.tif"), "Decod"},
      {Put("claims-a-lot.tif", TiffClaiming(100000, 100000)), "TIFF page too large (100000 x 100000 pixels)"},
  };
  // The broken files sit between two good ones, so leaving one of them out must not stop the pages
  // that follow.
  std::vector<std::string> files = {good1};
  for (const auto& b : broken) files.push_back(b.path);
  files.push_back(good2);

  const PdfResult result = Write(files);
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(result.pagesWritten, 2u);
  // One leftOut entry per broken file, in input order, each starting with "path: " and holding its
  // reason; the good files give one page each.
  ASSERT_EQ(result.leftOut.size(), broken.size());
  for (size_t i = 0; i < broken.size(); ++i) {
    EXPECT_EQ(result.leftOut[i].rfind(broken[i].path + ": ", 0), 0u) << result.leftOut[i];
    EXPECT_NE(result.leftOut[i].find(broken[i].why), std::string::npos) << result.leftOut[i];
  }
  WrittenPdf written(Out());
  const auto raw = written.Image(0).getRawStreamData();
  // Page 1 still holds the JPEG's original bytes, neither shifted nor spoilt by the files left
  // out.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), jpeg);
  EXPECT_FALSE(written.Image(1).isStream()) << "page 2 is the copied PDF page";
}

TEST_F(JobPdfTest, NothingIsWrittenWithoutAReadablePage) {
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{}, {Put("a.jpg", "junk")}, {Path("gone.pdf"), Put("b.tif", "II*\0junk")}}) {
    const PdfResult result = Write(files);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(result.pagesWritten, 0u);
    // Every file given is reported, and no output file is created.
    EXPECT_EQ(result.leftOut.size(), files.size());
    EXPECT_FALSE(fs::exists(Out()));
  }
}

TEST_F(JobPdfTest, ReplacesAnOldPdfAndFailsCleanlyWhereItCannotWrite) {
  const std::string page = Put("p.jpg", MakeJpeg({}));
  // An existing file under the output name is replaced by the new PDF.
  WriteFile(Out(), "old");
  ASSERT_TRUE(Write({page}).written);
  EXPECT_EQ(WrittenPdf(Out()).PageCount(), 1u);

  const std::string nowhere = Path("no-such-folder/job.pdf");
  const PdfResult result = job_pdf::WriteJobPdf({page}, nowhere);
  EXPECT_FALSE(result.written);
  EXPECT_FALSE(result.error.empty());
  EXPECT_FALSE(fs::exists(nowhere));
  // The failed write must leave no part file behind.
  EXPECT_EQ(PartFiles(), std::vector<std::string>{});
}

// The PDF is written into a part file no other writer shares (one left under the old fixed name
// by someone else is not touched), then replaces or keeps a file under its name as asked; a PDF
// of another page count than required is not put in place at all.
TEST_F(JobPdfTest, WritesAPartFileOfItsOwnThenReplacesOrKeepsAsAsked) {
  const std::string page = Put("p.jpg", MakeJpeg({}));
  // The keep case finds job.pdf and job-2.pdf taken and so writes job-3.pdf. With requiredPages 0
  // the one-page PDF is written, and with 2 it is refused.
  const struct {
    const char* what;
    durable_files::IfTaken ifTaken;
    std::size_t requiredPages;
    std::string expected;  // the PDF's name; "" when none is written
  } cases[] = {
      {"replace", durable_files::IfTaken::Replace, 0, "job.pdf"},
      {"keep", durable_files::IfTaken::KeepExisting, 0, "job-3.pdf"},
      {"the page count required", durable_files::IfTaken::Replace, 1, "job.pdf"},
      {"another page count required", durable_files::IfTaken::Replace, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same files: job.pdf and job-2.pdf taken, plus a part file under
    // the fixed name, which must stay untouched.
    for (const char* name : {"job.pdf", "job-2.pdf", "job.pdf.part"}) WriteFile(Path(name), "old");
    job_pdf::JobPdfOptions options;
    options.ifTaken = c.ifTaken;
    options.requiredPages = c.requiredPages;
    const PdfResult result = job_pdf::WriteJobPdf({page}, Out(), options);
    EXPECT_EQ(result.written, !c.expected.empty()) << result.error;
    EXPECT_EQ(result.path, c.expected.empty() ? "" : Path(c.expected));
    EXPECT_EQ(result.wrongPageCount, c.expected.empty());
    if (result.written) {
      EXPECT_EQ(QpdfCheckProblems(result.path), "");
      EXPECT_EQ(WrittenPdf(result.path).PageCount(), 1u);
    } else {
      // The refusal states how many pages the PDF would have held against how many were required.
      EXPECT_EQ(result.error, "would hold 1 of 2 pages");
    }
    for (const char* name : {"job.pdf", "job-2.pdf", "job.pdf.part"}) {
      // A C string compared with a std::string compares by content; the file the write produced is
      // skipped.
      if (name != c.expected) {
        EXPECT_EQ(ReadFile(Path(name)), "old") << name;
      }
    }
    // Only the planted part file remains: the writer's own part file is gone whether the PDF was
    // put in place or not.
    EXPECT_EQ(PartFiles(), std::vector<std::string>{"job.pdf.part"});
    // Removing job-3.pdf keeps every case starting with the same names taken.
    fs::remove(Path("job-3.pdf"));
  }
}

}  // namespace
}  // namespace job_pdf_test

namespace job_pdf_test {
namespace {

TEST(JobPdfName, PatternWithoutThePageNumber) {
  struct Case {
    const char* pattern;
    const char* name;
  };
  // "%T" becomes the timestamp and "%d" is dropped together with one separator next to it; a
  // pattern with nothing else left, such as "%d" or "", gives "job.pdf".
  const Case cases[] = {
      {"image-%T-%d", "image-20261216193000.pdf"},  // Capform's pattern
      {"image-%T-" "%d", "image-20261216193000.pdf"},  // Onetap's prefix with the number after it
      {"scan_%T_%d_page", "scan_20261216193000_page.pdf"},
      {"%d-%T", "20261216193000.pdf"},
      {"%T", "20261216193000.pdf"},
      {"plain", "plain.pdf"},
      {"%d", "job.pdf"},
      {"", "job.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(job_pdf::JobPdfFileName(c.pattern, "20261216193000"), c.name) << c.pattern;
}

TEST(JobPdfName, NeverThePathOfAPageFile) {
  // The page file carries its page number, so the job PDF keeps the plain name; in the second call
  // a page file already has that name, so "-job" is appended.
  EXPECT_EQ(job_pdf::JobPdfPath("/scans", "image-%T-%d", "20261216193000", {"/scans/image-20261216193000-1.pdf"}),
            "/scans/image-20261216193000.pdf");
  // Without "%d" every PDF page of the job had the same name as the job PDF would.
  EXPECT_EQ(job_pdf::JobPdfPath("/scans", "image-%T", "20261216193000", {"/scans/image-20261216193000.pdf"}),
            "/scans/image-20261216193000-job.pdf");
}

}  // namespace
}  // namespace job_pdf_test
