#include "scan_engine/status_after_scan.h"

#include <gtest/gtest.h>

#include "scan_engine/scan_engine.h"

namespace scan_engine {
namespace {

TEST(StatusAfterScan, TheStateItemReadsDoneScanningAndEverythingElseStays) {
  const std::string sp = TEXT_SPACER;
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"Scanning...", ""},
      {"sCaNnInG...", ""},
      {"", ""},
      {"Scanner State: Scanning" + sp + "Images Available: 3" + sp + "Memory Available: 97",
       "Scanner State: Done Scanning" + sp + "Images Available: 3" + sp + "Memory Available: 97"},
      {"Scanner State: Error" + sp + "Images Available: 2" + sp + "Last Error: Paper jam",
       "Scanner State: Done Scanning" + sp + "Images Available: 2" + sp + "Last Error: Paper jam"},
      // A failed status request leaves the state empty.
      {"Scanner State: " + sp + "Images Available: 0", "Scanner State: Done Scanning" + sp + "Images Available: 0"},
      // No spacer after the state: no complete stretch, nothing changes.
      {"Scanner State: Scanning", "Scanner State: Scanning"},
      {"Conflict The scanner is busy", "Conflict The scanner is busy"},
      {"Stopping Scan...", "Stopping Scan..."},
      // Every stretch is rewritten, each as short as possible.
      {"Scanner State: A" + sp + "x Scanner State: B" + sp + "y",
       "Scanner State: Done Scanning" + sp + "x Scanner State: Done Scanning" + sp + "y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusAfterScan(c.before), c.after) << "from: " << c.before;
  }
}

}  // namespace
}  // namespace scan_engine
