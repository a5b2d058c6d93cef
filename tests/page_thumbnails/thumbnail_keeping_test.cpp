// What the Pages tab keeps besides the pictures: the scaler's arithmetic, the job's files in
// page order, the bounded cache, and the worker that makes only what is still wanted.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "page_thumbnails/bounded_cache.h"
#include "page_thumbnails/job_pages.h"
#include "page_thumbnails/rgb_image.h"
#include "page_thumbnails/thumbnail_worker.h"

namespace {

using namespace page_thumbnails;
using namespace std::chrono_literals;

TEST(AreaScaler, AveragesEachTargetPixelsAreaAndEnlargesByTheNearest) {
  // 4 x 2 grey: each target pixel of 2 x 1 is the mean of a 2 x 2 block.
  const std::uint8_t rows[2][4] = {{0, 100, 200, 255}, {50, 50, 0, 1}};
  AreaScaler halve(4, 2, BoxSize{2, 1});
  for (int y = 0; y < 2; ++y) halve.AddGreyRow(y, rows[y]);
  ASSERT_TRUE(halve.Complete());
  const RgbImage half = halve.Finish();
  EXPECT_EQ(half.At(0, 0)[0], 50);   // (0 + 100 + 50 + 50) / 4
  EXPECT_EQ(half.At(1, 0)[2], 114);  // (200 + 255 + 0 + 1) / 4, rounded

  const std::uint8_t rgb[2 * 3] = {10, 20, 30, 200, 210, 220};
  AreaScaler enlarge(2, 1, BoxSize{4, 3});
  enlarge.AddRgbRow(0, rgb);
  const RgbImage big = enlarge.Finish();
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(big.At(1, y)[1], 20);
    EXPECT_EQ(big.At(2, y)[1], 210);
  }
}

TEST(AreaScaler, ARowLimitAsksForEvenlySpreadRowsOnly) {
  AreaScaler scaler(10, 100, BoxSize{1, 2}, 4);  // 50 rows per target row, 4 of them read
  std::vector<int> wanted;
  for (int y = 0; y < 100; ++y)
    if (scaler.WantsRow(y)) wanted.push_back(y);
  EXPECT_EQ(wanted, (std::vector<int>{6, 18, 31, 43, 56, 68, 81, 93}));
  EXPECT_EQ(scaler.LastWantedRow(), 93);
  const std::vector<std::uint8_t> row(10, 80);
  for (int y : wanted) {
    EXPECT_FALSE(scaler.Complete());
    scaler.AddGreyRow(y, row.data());
  }
  EXPECT_TRUE(scaler.Complete());
  EXPECT_EQ(scaler.Finish().At(0, 1)[0], 80);
}

TEST(FitInside, KeepsProportionsWithinTheBox) {
  EXPECT_EQ(FitInside(2480, 3508, {120, 160}), (BoxSize{113, 160}));
  EXPECT_EQ(FitInside(3508, 2480, {120, 160}), (BoxSize{120, 85}));
  EXPECT_EQ(FitInside(100000, 1, {120, 160}), (BoxSize{120, 1}));
  EXPECT_EQ(FitInside(0, 10, {120, 160}), (BoxSize{120, 160}));
}

TEST(JobPages, PagesInNumberOrderWithTheJobPdfFirst) {
  JobPages pages;
  EXPECT_EQ(pages.AddPage(2, "p2"), 0u);
  EXPECT_EQ(pages.AddPage(4, "p4"), 1u);
  EXPECT_EQ(pages.AddPage(1, "p1"), 0u);  // a download that finished late
  EXPECT_EQ(pages.AddPage(3, "p3"), 2u);
  EXPECT_EQ(pages.SetJobPdf("job.pdf"), 0u);
  EXPECT_EQ(pages.AddPage(5, "p5"), 5u);
  EXPECT_EQ(pages.AddPage(3, "p3 again"), 3u);
  std::vector<std::string> order;
  for (std::size_t i = 0; i < pages.Size(); ++i) order.push_back(pages.At(i).path);
  EXPECT_EQ(order, (std::vector<std::string>{"job.pdf", "p1", "p2", "p3 again", "p4", "p5"}));
  EXPECT_TRUE(pages.At(0).jobPdf);
  EXPECT_EQ(pages.PageCount(), 5u);
  pages.Clear();
  EXPECT_TRUE(pages.Empty());
  EXPECT_FALSE(pages.HasJobPdf());
}

TEST(BoundedCache, LetsTheLeastRecentlyUsedGoOnceTheBudgetIsSpent) {
  BoundedCache<std::string, int> cache(100);
  cache.Put("a", 1, 40);
  cache.Put("b", 2, 40);
  ASSERT_NE(cache.Find("a"), nullptr);  // "a" now the most recently used
  cache.Put("c", 3, 40);                // over budget: "b" goes
  EXPECT_TRUE(cache.Contains("a"));
  EXPECT_FALSE(cache.Contains("b"));
  EXPECT_EQ(*cache.Find("c"), 3);
  EXPECT_EQ(cache.Spent(), 80u);
  cache.Put("c", 4, 10);  // replaced, not counted twice
  EXPECT_EQ(cache.Spent(), 50u);
  cache.Put("huge", 5, 500);  // dearer than the whole budget: nothing kept
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.Spent(), 0u);
}

// A maker that holds every page until the test lets it go, and notes what it made.
class HeldMaker {
 public:
  Thumbnail Make(const std::string& path) {
    std::unique_lock lock(mutex_);
    started_.push_back(path);
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ > made_; });
    ++made_;
    Thumbnail t;
    t.reason = path;
    return t;
  }
  void Release(int n = 1) {
    std::lock_guard lock(mutex_);
    released_ += n;
    changed_.notify_all();
  }
  bool WaitStarted(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return started_.size() >= n; });
  }
  std::vector<std::string> Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  int released_ = 0;
  int made_ = 0;
};

TEST(ThumbnailWorker, MakesWhatIsStillWantedInOrderAndNothingTwice) {
  HeldMaker maker;
  std::mutex mutex;
  std::condition_variable delivered;
  std::vector<std::string> got;
  std::vector<std::uint64_t> generations;
  std::thread releaser;
  {
    ThumbnailWorker worker([&](const std::string& path) { return maker.Make(path); },
                           [&](const std::string& path, std::uint64_t generation, Thumbnail t) {
                             std::lock_guard lock(mutex);
                             EXPECT_EQ(t.reason, path);
                             got.push_back(path);
                             generations.push_back(generation);
                             delivered.notify_all();
                           });
    // Declared after the worker, so gone before it: a failed check never leaves it waiting.
    struct LetGo {
      HeldMaker& maker;
      bool& armed;
      ~LetGo() {
        if (armed) maker.Release(100);
      }
    };
    bool armed = true;
    LetGo letGo{maker, armed};

    worker.Want({"1", "2", "3"});
    ASSERT_TRUE(maker.WaitStarted(1));
    // The view moved on while page 1 was being made: 2 and 3 are no longer wanted.
    worker.Want({"1", "7", "8"});
    EXPECT_EQ(worker.Waiting(), 2u);
    // Page 1's file was replaced meanwhile: a new generation makes it again.
    worker.Want({"1", "7", "8"}, 1);
    EXPECT_EQ(worker.Waiting(), 3u);
    maker.Release(4);
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(delivered.wait_for(lock, 10s, [&] { return got.size() == 4; }));
      EXPECT_EQ(got, (std::vector<std::string>{"1", "1", "7", "8"}));
      EXPECT_EQ(generations, (std::vector<std::uint64_t>{0, 1, 1, 1}));
    }

    // Closing with a page in hand and two waiting: those two are dropped at once, the one in
    // hand is finished but not delivered.
    worker.Want({"20", "21", "22"}, 1);
    ASSERT_TRUE(maker.WaitStarted(5));
    armed = false;
    releaser = std::thread([&] {
      while (worker.Waiting() != 0) std::this_thread::yield();  // the destructor has dropped them
      maker.Release(1);
    });
  }
  releaser.join();
  EXPECT_EQ(maker.Started(), (std::vector<std::string>{"1", "1", "7", "8", "20"}));
  EXPECT_EQ(got.size(), 4u);
}

}  // namespace
