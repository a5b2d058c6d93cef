#include "scan_engine/job_ledger.h"

#include <gtest/gtest.h>

namespace scan_engine {
namespace {

TEST(JobLedger, PendingCountsReportedPagesNeitherSavedNorGivenUp) {
  JobLedger ledger;
  ledger.Reset();
  EXPECT_EQ(ledger.Progress().pending, 0);

  ledger.StatusSeen(3);
  ledger.PageSaved({2, "scan/b.jpg", 20, ""});
  EXPECT_EQ(ledger.Progress().pending, 2);
  ledger.PageSaved({1, "scan/a.jpg", 10, ""});
  ledger.PageGivenUp(3);
  JobProgress p = ledger.Progress();
  EXPECT_EQ(p.scanned, 3);
  EXPECT_EQ(p.saved, 2);
  EXPECT_EQ(p.bytes, 30u);
  EXPECT_EQ(p.pending, 0);

  // A status that reads fewer pages lowers the count shown, not the pages the job owes.
  ledger.StatusSeen(5);
  ledger.StatusSeen(0);
  EXPECT_EQ(ledger.Progress().pending, 2);

  // Once the job fetches nothing beyond page 4, later statuses no longer add to what it owes.
  ledger.NothingBeyond(4);
  ledger.StatusSeen(9);
  p = ledger.Progress();
  EXPECT_EQ(p.scanned, 9);
  EXPECT_EQ(p.pending, 1);

  // A page given up and saved by a later try is owed no more.
  EXPECT_EQ(ledger.GivenUp(), (std::vector<long long>{3}));
  ledger.PageSaved({3, "scan/c.jpg", 5, ""});
  EXPECT_TRUE(ledger.GivenUp().empty());
  EXPECT_EQ(ledger.Progress().saved, 3);

  const auto pages = ledger.SavedPages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].imageNumber, 1);  // by number, not in the order they finished
  EXPECT_EQ(pages[1].path, "scan/b.jpg");

  ledger.Reset();
  p = ledger.Progress();
  EXPECT_EQ(p.saved + p.pending + p.scanned, 0);
  EXPECT_EQ(p.bytes, 0u);
  EXPECT_TRUE(ledger.SavedPages().empty());
  ledger.StatusSeen(2);
  EXPECT_EQ(ledger.Progress().pending, 2);  // the limit of the last job is gone too
}

}  // namespace
}  // namespace scan_engine
