// A job's pages recognised: the simulator's text pages give back the words printed on them, in
// their lines and places; what cannot be recognised is named and skipped; cancel stops the job.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "simulator/known_text.h"
#include "simulator/page_image.h"
#include "tests/text_recognition/text_page_files.h"
#include "text_recognition/job_recogniser.h"

namespace {

using text_recognition::JobText;
using text_recognition::RecogniseJob;
using text_recognition_test::PageFolder;

std::vector<std::string> LinesOf(const job_pdf::PageText& text) {
  std::vector<std::string> lines;
  for (const job_pdf::TextLine& line : text.lines) {
    std::string words;
    for (const job_pdf::PlacedWord& word : line.words) words += (words.empty() ? "" : " ") + word.text;
    lines.push_back(words);
  }
  return lines;
}

// The title "Page N" is printed an inch from the left, its baseline 100 points from the top.
void ExpectTitlePlaced(const job_pdf::PageText& text, int dpi) {
  ASSERT_FALSE(text.lines.empty());
  ASSERT_FALSE(text.lines[0].words.empty());
  const job_pdf::PlacedWord& title = text.lines[0].words[0];
  EXPECT_NEAR(title.left, dpi, dpi / 20.0);
  EXPECT_LT(title.top, 100.0 * dpi / 72);
  EXPECT_GT(title.bottom, 100.0 * dpi / 72);
  EXPECT_EQ(text.imageWidth, dpi * 17 / 2);
  EXPECT_EQ(text.imageHeight, dpi * 11);
  for (const job_pdf::TextLine& line : text.lines)
    for (const job_pdf::PlacedWord& word : line.words) {
      EXPECT_LT(word.left, word.right);
      EXPECT_LT(word.top, word.bottom);
      EXPECT_LE(word.right, text.imageWidth);
      EXPECT_LE(word.bottom, text.imageHeight);
    }
}

TEST(JobRecogniser, ReadsTheWordsOfJpegAndEveryTiffPageAndNamesWhatItCannot) {
  PageFolder folder;
  const std::string jpeg = folder.WriteTextPage("1.jpg", "jpeg", 1, 100);
  const std::string whole = sim::MakePageImage("jpeg", 2, 0)->Bytes();
  const std::string cut = folder.Write("2.jpg", whole.substr(0, whole.size() - 500));
  // A blank first page keeps the work small; the text is on the TIFF's second page.
  const std::string tiff = folder.WriteTiff("3.tif", {sim::PageRaster(300, 200), text_recognition_test::TextPage(3, 150)}, 150);
  const std::string pdf = folder.WriteTextPage("4.pdf", "pdf", 4, 100);
  const std::string torn = folder.Write("5.tif", std::string("II*\0\x08\0\0\0\xff\xff", 10));

  std::mutex mutex;
  std::vector<std::pair<int, int>> progress;
  ::testing::internal::CaptureStderr();
  const JobText job = RecogniseJob({jpeg, cut, tiff, pdf, torn}, {}, [&](int page, int pages) {
    std::lock_guard<std::mutex> lock(mutex);
    progress.emplace_back(page, pages);
  });
  // Damaged files are named in the result, not by the libraries on a program's standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(job.error.empty()) << job.error;
  EXPECT_FALSE(job.cancelled);
  EXPECT_EQ(job.pagesRecognised, 3);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  ASSERT_EQ(job.unrecognised.size(), 3u);
  EXPECT_EQ(job.unrecognised[0].rfind(cut + ": ", 0), 0u) << job.unrecognised[0];
  EXPECT_EQ(job.unrecognised[1].rfind(pdf + ": ", 0), 0u) << job.unrecognised[1];
  EXPECT_EQ(job.unrecognised[2].rfind(torn + ": ", 0), 0u) << job.unrecognised[2];

  const auto first = job.TextOf(0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(LinesOf(*first), sim::KnownTextLines(1));
  ExpectTitlePlaced(*first, 100);
  EXPECT_FALSE(job.TextOf(1, 0));

  const auto blank = job.TextOf(2, 0);
  ASSERT_TRUE(blank);  // recognised, and nothing on it
  EXPECT_TRUE(blank->lines.empty());
  const auto third = job.Source()(2, 1);
  ASSERT_TRUE(third);
  EXPECT_EQ(LinesOf(*third), sim::KnownTextLines(3));
  ExpectTitlePlaced(*third, 150);
  EXPECT_FALSE(job.Source()(3, 0));
  EXPECT_FALSE(job.Source()(7, 0));
}

// One engine, three pages: asked to stop as the second page is taken up, the job gives up that
// page part way through and never takes up the third.
TEST(JobRecogniser, CancelStopsDuringAPageAndBetweenPages) {
  PageFolder folder;
  std::vector<std::string> pages;
  for (long page = 1; page <= 3; ++page)
    pages.push_back(folder.WriteTextPage(std::to_string(page) + ".jpg", "jpeg", page, 100));
  std::atomic<bool> stop{false};
  std::atomic<int> checksWhileStopping{0};
  std::vector<int> taken;
  text_recognition::JobRecognitionOptions options;
  options.engines = 1;
  const JobText job = RecogniseJob(
      pages, options,
      [&](int page, int) {
        taken.push_back(page);
        if (page == 2) stop = true;
      },
      [&] {
        if (stop) ++checksWhileStopping;
        return stop.load();
      });
  EXPECT_TRUE(job.cancelled);
  EXPECT_TRUE(job.error.empty());
  EXPECT_TRUE(job.unrecognised.empty());  // a cancelled page is no failure
  EXPECT_EQ(taken, (std::vector<int>{1, 2}));
  EXPECT_EQ(job.pagesRecognised, 1);
  EXPECT_TRUE(job.TextOf(0, 0));
  EXPECT_FALSE(job.TextOf(1, 0));
  EXPECT_FALSE(job.TextOf(2, 0));
  EXPECT_GE(checksWhileStopping, 2);  // asked during the second page, then before the third
}

TEST(JobRecogniser, ALanguageThatIsNotInstalledStopsBeforeAnyPage) {
  PageFolder folder;
  const std::string page = folder.WriteTextPage("1.jpg", "jpeg", 1, 100);
  text_recognition::JobRecognitionOptions options;
  options.language = "eng+xyz";
  bool progressed = false;
  const JobText job = RecogniseJob({page}, options, [&](int, int) { progressed = true; });
  EXPECT_NE(job.error.find("\"eng+xyz\" is not installed"), std::string::npos) << job.error;
  EXPECT_EQ(job.pagesRecognised, 0);
  EXPECT_FALSE(progressed);
  EXPECT_FALSE(job.TextOf(0, 0));
}

}  // namespace
