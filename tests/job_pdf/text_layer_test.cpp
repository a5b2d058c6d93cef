// The invisible text layer against given words, no recognition involved: pdftotext reads the
// words back line by line (letters beyond ASCII included), finds each where its box is on the
// image, and the pages look exactly as they do without text.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <tiffio.h>

#include "job_pdf/job_pdf.h"
#include "job_pdf/page_text.h"
#include "tests/job_pdf/page_fixtures.h"
#include "tests/job_pdf/pdf_contents.h"
#include "tests/job_pdf/temp_folder_fixture.h"

namespace job_pdf_test {
namespace {

using job_pdf::PageText;
using job_pdf::PlacedWord;

// Words of a line on one top and bottom, each [left, right) in pixels.
job_pdf::TextLine Line(double top, double bottom, std::vector<std::tuple<std::string, double, double>> words) {
  job_pdf::TextLine line;
  for (auto& [text, left, right] : words) line.words.push_back(PlacedWord{text, left, top, right, bottom});
  return line;
}

// The non-empty lines pdftotext gives for each page.
std::vector<std::vector<std::string>> LinesByPage(const std::string& text) {
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (char c : text) {
    if (c == '\f' || c == '\n') {
      if (!line.empty()) pages.back().push_back(line);
      line.clear();
      if (c == '\f') pages.emplace_back();
    } else {
      line += c;
    }
  }
  if (!line.empty()) pages.back().push_back(line);
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

// Where pdftotext should find every word of `text` on a page shown `width` points wide.
void ExpectWordsInTheirBoxes(const std::vector<FoundWord>& found, int page, const PageText& text, double width) {
  const double scale = width / text.imageWidth;
  for (const auto& line : text.lines) {
    for (const PlacedWord& word : line.words) {
      SCOPED_TRACE(word.text);
      const auto at = std::find_if(found.begin(), found.end(),
                                   [&](const FoundWord& f) { return f.page == page && f.text == word.text; });
      ASSERT_NE(at, found.end());
      constexpr double kPoints = 2;
      EXPECT_NEAR(at->xMin, word.left * scale, kPoints);
      EXPECT_NEAR(at->xMax, word.right * scale, kPoints);
      EXPECT_NEAR(at->yMin, word.top * scale, kPoints);
      EXPECT_NEAR(at->yMax, word.bottom * scale, kPoints);
    }
  }
}

TEST_F(JobPdfTest, WordsAreFoundWhereTheImageShowsThem) {
  // A letter-size JPEG at 100 dpi, one page without words, a TIFF at 200 dpi whose words were
  // measured on an image twice its size.
  const std::string jpeg = Put("page-1.jpg", MakeJpeg({850, 1100, 3, true, 1, 100, 100}));
  const std::string blank = Put("page-2.jpg", MakeJpeg({85, 110, 1, true, 1, 10, 10}));
  TiffFixture fixture;
  fixture.width = 600;
  fixture.height = 400;
  fixture.xres = fixture.yres = 200;
  fixture.compression = COMPRESSION_ADOBE_DEFLATE;
  WriteTiff(Path("page-3.tif"), fixture);

  PageText first;
  first.imageWidth = 850;
  first.imageHeight = 1100;
  first.lines = {
      Line(100, 130, {{"Invoice", 100, 230}, {"No.", 245, 290}, {"4711", 305, 380}}),
      Line(150, 181, {{"Grüße", 100, 205}, {"aus", 220, 270}, {"Łódź,", 285, 370}, {"naïve", 385, 480}}),
      Line(200, 228, {{"Ελληνικά", 100, 260}, {"κείμενο", 275, 420}, {"Straße", 435, 550}}),
  };
  PageText third;
  third.imageWidth = 1200;
  third.imageHeight = 800;
  third.lines = {
      Line(100, 160, {{"Zweite", 100, 330}, {"Seite", 360, 540}}),
      Line(220, 280, {{"ÆØÅ", 100, 250}, {"æøå", 280, 420}, {"&<\"x\">", 450, 700}}),
  };
  // Words with nothing to show or no box to show it in are passed over.
  PageText withJunk = first;
  withJunk.lines[0].words.push_back(PlacedWord{"", 400, 100, 450, 130});
  withJunk.lines[0].words.push_back(PlacedWord{"ghost", 500, 100, 500, 130});
  withJunk.lines[0].words.push_back(PlacedWord{"\x01\x02", 520, 100, 540, 130});
  withJunk.lines.push_back(job_pdf::TextLine{});

  job_pdf::JobPdfOptions options;
  options.pageText = [&](std::size_t file, std::size_t page) -> std::optional<PageText> {
    EXPECT_EQ(page, 0u);
    if (file == 0) return withJunk;
    if (file == 2) return third;
    return std::nullopt;
  };
  const job_pdf::PdfResult result = Write({jpeg, blank, Path("page-3.tif")}, options);
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(result.pagesWithText, 2u);

  const std::vector<std::vector<std::string>> want = {
      {"Invoice No. 4711", "Grüße aus Łódź, naïve", "Ελληνικά κείμενο Straße"},
      {},
      {"Zweite Seite", "ÆØÅ æøå &<\"x\">"},
  };
  EXPECT_EQ(LinesByPage(PdfText(Out())), want);
  const std::vector<FoundWord> found = PdfWords(Out());
  EXPECT_EQ(found.size(), 10u + 5u);
  ExpectWordsInTheirBoxes(found, 0, first, 612);
  ExpectWordsInTheirBoxes(found, 2, third, 216);

  WrittenPdf pdf(Out());
  EXPECT_EQ(PageShowsFile(pdf, 0, jpeg), "");
  EXPECT_EQ(PageShowsFile(pdf, 2, Path("page-3.tif")), "");
  // Invisible: the page looks as it does without its words.
  const Rendered withText = RenderFirstPage(Out(), 170, 220, false);
  ASSERT_TRUE(job_pdf::WriteJobPdf({jpeg}, Path("image-only.pdf")).written);
  const Rendered imageOnly = RenderFirstPage(Path("image-only.pdf"), 170, 220, false);
  ASSERT_EQ(withText.width, 170);
  EXPECT_TRUE(withText.pixels == imageOnly.pixels);
}

// A PDF page file shows its page turned by /Rotate; the words are measured on what it shows.
TEST_F(JobPdfTest, WordsOverPdfPagesFollowTheirTurn) {
  struct Case {
    int rotate;
    double shownWidth;  // points; the page is 612 x 792 unturned
  };
  for (const Case& c : {Case{0, 612}, Case{90, 792}, Case{270, 792}}) {
    SCOPED_TRACE("/Rotate " + std::to_string(c.rotate));
    QPDF page;
    const std::string bytes = MakePdf(1);
    page.processMemoryFile("page", bytes.data(), bytes.size());
    QPDFPageDocumentHelper(page).getAllPages().front().getObjectHandle().replaceKey(
        "/Rotate", QPDFObjectHandle::newInteger(c.rotate));
    const std::string turned = Path("turned.pdf");  // the writer keeps the name it is given
    QPDFWriter writer(page, turned.c_str());
    writer.write();

    PageText text;
    text.imageWidth = c.shownWidth;  // one pixel a point
    text.imageHeight = c.shownWidth == 612 ? 792 : 612;
    text.lines = {Line(300, 320, {{"Turned", 200, 280}, {"über", 286, 330}})};
    job_pdf::JobPdfOptions options;
    options.pageText = [&](std::size_t, std::size_t) -> std::optional<PageText> { return text; };
    const job_pdf::PdfResult result = Write({turned}, options);
    ASSERT_TRUE(result.written) << result.error;
    EXPECT_EQ(result.pagesWithText, 1u);
    const std::string all = PdfText(Out());
    EXPECT_NE(all.find("Turned über"), std::string::npos) << all;
    EXPECT_NE(all.find("Page 1"), std::string::npos) << "the page's own text stays";
    ExpectWordsInTheirBoxes(PdfWords(Out()), 0, text, c.shownWidth);
  }
}

}  // namespace
}  // namespace job_pdf_test
