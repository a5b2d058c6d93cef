// The job step that makes a job's PDF searchable: the words of the simulator's text pages are
// found in the PDF's text, JPEG pages stay byte for byte, and a cancel or a language that is
// not installed leaves the image-only PDF exactly as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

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

}  // namespace
