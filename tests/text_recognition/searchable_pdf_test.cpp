// The job step that makes a job's PDF searchable: the words of the simulator's text pages are
// found in the PDF's text, JPEG pages stay byte for byte, and a cancel or a language that is
// not installed leaves the image-only PDF exactly as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "job_pdf/job_pdf.h"
#include "simulator/known_text.h"
#include "tests/job_pdf/pdf_contents.h"
#include "tests/text_recognition/text_page_files.h"
#include "text_recognition/searchable_pdf.h"

namespace {

using text_recognition_test::PageFolder;

struct ImageOnlyJob {
  PageFolder folder;
  std::vector<std::string> pages;
  std::string pdf;
  std::string imageOnlyBytes;

  ImageOnlyJob() {
    pages.push_back(folder.WriteTextPage("image-1.jpg", "jpeg", 1, 100));
    pages.push_back(folder.WriteTextPage("image-2.tif", "tiff", 2, 100));
    pdf = (folder.Path() / "image.pdf").string();
    EXPECT_TRUE(job_pdf::WriteJobPdf(pages, pdf, 100).written);
    imageOnlyBytes = job_pdf_test::ReadFile(pdf);
  }

  // Every file in the folder is a page, or the PDF: no part file is left behind.
  std::size_t OtherFiles() const {
    std::size_t others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      others += entry.path() != pdf && std::find(pages.begin(), pages.end(), entry.path().string()) == pages.end();
    return others;
  }
};

TEST(SearchablePdf, ThePagesWordsAreFoundInTheReplacedPdf) {
  ImageOnlyJob job;
  std::vector<int> progress;
  const text_recognition::SearchablePdfResult result = text_recognition::MakeSearchablePdf(
      job.pages, job.pdf, 100, "eng", [&](int page, int pages) {
        EXPECT_EQ(pages, 2);
        progress.push_back(page);
      });
  EXPECT_TRUE(result.replaced) << result.error;
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(result.unrecognised.empty());
  EXPECT_EQ(result.pagesRecognised, 2);
  EXPECT_EQ(progress.size(), 2u);
  EXPECT_EQ(job.OtherFiles(), 0u);

  const std::string text = job_pdf_test::PdfText(job.pdf);
  for (long page : {1L, 2L})
    for (const std::string& line : sim::KnownTextLines(page)) EXPECT_NE(text.find(line), std::string::npos) << line;
  job_pdf_test::WrittenPdf written(job.pdf);
  ASSERT_EQ(written.PageCount(), 2u);
  EXPECT_EQ(job_pdf_test::PageShowsFile(written, 0, job.pages[0]), "");
  EXPECT_EQ(job_pdf_test::PageShowsFile(written, 1, job.pages[1]), "");
  EXPECT_EQ(job_pdf_test::QpdfCheckProblems(job.pdf), "");
}

TEST(SearchablePdf, CancelOrAMissingLanguageKeepsTheImageOnlyPdf) {
  ImageOnlyJob job;
  std::atomic<bool> stop{false};
  const auto cancelled = text_recognition::MakeSearchablePdf(
      job.pages, job.pdf, 100, "eng", [&](int, int) { stop = true; }, [&] { return stop.load(); });
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.replaced);
  EXPECT_TRUE(job_pdf_test::ReadFile(job.pdf) == job.imageOnlyBytes);
  EXPECT_EQ(job.OtherFiles(), 0u);

  const auto missing = text_recognition::MakeSearchablePdf(job.pages, job.pdf, 100, "xyz");
  EXPECT_FALSE(missing.replaced);
  EXPECT_FALSE(missing.cancelled);
  EXPECT_NE(missing.error.find("\"xyz\""), std::string::npos) << missing.error;
  EXPECT_TRUE(job_pdf_test::ReadFile(job.pdf) == job.imageOnlyBytes);
}

// A page file that goes away or is spoiled while the pages are recognised: the searchable PDF
// would lack that page, so the complete image-only PDF stays, and the reason says so.
TEST(SearchablePdf, APageFileLostDuringRecognitionKeepsTheCompleteImageOnlyPdf) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"removed", [](const std::string& page) { std::filesystem::remove(page); }},
      {"overwritten", [](const std::string& page) { std::ofstream(page, std::ios::trunc) << "not a picture"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageOnlyJob job;
    bool spoiled = false;
    const auto result = text_recognition::MakeSearchablePdf(job.pages, job.pdf, 100, "eng", [&](int, int) {
      if (!std::exchange(spoiled, true)) c.spoil(job.pages[1]);
    });
    ASSERT_TRUE(spoiled);
    EXPECT_FALSE(result.replaced);
    EXPECT_FALSE(result.cancelled);
    EXPECT_NE(result.error.find("the page files changed during text recognition"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(job.pages[1]), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("keeps its 2 pages without text"), std::string::npos) << result.error;
    EXPECT_TRUE(job_pdf_test::ReadFile(job.pdf) == job.imageOnlyBytes);
    EXPECT_EQ(job_pdf_test::WrittenPdf(job.pdf).PageCount(), 2u);
    EXPECT_EQ(job.OtherFiles(), 0u);
  }
}

}  // namespace
