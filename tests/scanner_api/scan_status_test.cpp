/*
 * Tests the reading of a scanner's status reply. ReadScanStatus turns a JSON object with a
 * "Status" member into a StatusReading. That reading converts to true and carries a filled status,
 * or converts to false and carries a problem text. CheckScannedCount judges the scanned count
 * against the highest count seen before and the number of pages already saved.
 * ReadCheckedScanStatus does both steps and reads only when that judgement is Believable.
 */
#include "scanner_api/scan_status.h"

#include <gtest/gtest.h>

namespace scanner_api {
namespace {

// Wraps member text in a Status object, so each case lists only its members: "\"State\":
// \"Scanning\"" becomes {"Status": {"State": "Scanning"}}.
Json Reply(const std::string& statusMembers) { return Json::parse("{\"Status\": {" + statusMembers + "}}"); }

// Each reply either reads, with the fields it names, or is unreadable with the problem named.
TEST(ScanStatus, ReadsOnlyWhatIsWellTyped) {
  // Each case gives the member text, whether it must read, and a piece the problem text must
  // contain when it does not.
  const struct {
    std::string members;
    bool readable;
    std::string problemPart;  // when unreadable
  } cases[] = {
      {R"("State": "Scanning", "ErrorNum": 0, "NumImagesScanned": 3, "NumImagesStored": 2, "PercentAvailable": 97)",
       true, ""},
      {R"("State": "Scanning", "NumImagesScanned": "3", "NumImagesStored": 3)", false, "not a whole number: \"3\""},
      {R"("State": "Scanning", "NumImagesScanned": 3.0)", false, "not a whole number"},
      {R"("State": "Scanning", "NumImagesStored": 3)", false, "\"NumImagesScanned\" is missing"},
      {R"("State": "Scanning", "NumImagesScanned": -1)", false, "out of range"},
      {R"("State": "Scanning", "NumImagesScanned": 18446744073709551615)", false, "out of range"},
      {R"("State": "Scanning", "NumImagesScanned": 1e30)", false, "not a whole number"},
      {R"("State": "Scanning", "NumImagesScanned": null)", false, "not a whole number"},
      {R"("NumImagesScanned": 3)", false, "\"State\" is missing"},
      {R"("State": 7, "NumImagesScanned": 3)", false, "\"State\" is not text"},
      {R"("State": "Error", "ErrorNum": "3", "NumImagesScanned": 3)", false, "\"ErrorNum\""},
      // The other two are shown only: a wrong type leaves them unknown, the status still reads.
      {R"("State": "Scanning", "NumImagesScanned": 3, "NumImagesStored": "x", "PercentAvailable": 9.5)", true, ""},
  };
  for (const auto& c : cases) {
    const StatusReading reading = ReadScanStatus(Reply(c.members));
    // A StatusReading's bool conversion is what tells readable from unreadable.
    EXPECT_EQ(static_cast<bool>(reading), c.readable) << c.members;
    if (!c.readable) {
      // Only a substring is checked, so the problem text may say more than the expected piece.
      EXPECT_NE(reading.problem.find(c.problemPart), std::string::npos) << reading.problem;
    }
  }
  // A top-level array, or a "Status" that is text rather than an object, cannot be read at all.
  EXPECT_FALSE(ReadScanStatus(Json::parse("[1]")));
  EXPECT_FALSE(ReadScanStatus(Json::parse(R"({"Status": "Scanning"})")));

  // "done SCANNING" still maps to DoneScanning, so the state match ignores letter case in this
  // case, while stateText keeps the text exactly as sent.
  const StatusReading full = ReadScanStatus(Reply(
      R"("State": "done SCANNING", "ErrorNum": 3, "NumImagesScanned": 5, "NumImagesStored": 2, "PercentAvailable": 97)"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full.status->state, ScanState::DoneScanning);
  EXPECT_EQ(full.status->stateText, "done SCANNING");
  EXPECT_EQ(full.status->errorNum, 3);
  EXPECT_EQ(full.status->imagesScanned, 5);
  EXPECT_EQ(full.status->imagesStored, 2);
  EXPECT_EQ(full.status->percentAvailable, 97);

  // An unrecognised state still reads, as Unknown with its text kept. A missing ErrorNum reads as
  // 0, and a missing NumImagesStored leaves imagesStored empty rather than 0.
  const StatusReading odd = ReadScanStatus(Reply(R"("State": "Warming Up", "NumImagesScanned": 0)"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd.status->state, ScanState::Unknown);
  EXPECT_EQ(odd.status->stateText, "Warming Up");
  EXPECT_EQ(odd.status->errorNum, 0);
  EXPECT_FALSE(odd.status->imagesStored);
}

// CheckScannedCount takes the read status, the highest scanned count seen before and the number of
// pages already saved.
TEST(ScanStatus, CountsThatCannotBeBelieved) {
  const struct {
    std::string members;
    // Highest NumImagesScanned seen earlier in the session; a lower count now gives WentDown, an
    // equal one does not.
    std::int64_t highestSeen;
    // Pages already saved, which the scanner may have deleted, so they add to the count it can
    // still explain.
    std::int64_t saved;
    CountCheck expected;
  } cases[] = {
      {R"("NumImagesScanned": 5, "NumImagesStored": 5)", 0, 0, CountCheck::Believable},
      {R"("NumImagesScanned": 5, "NumImagesStored": 5)", 5, 0, CountCheck::Believable},
      {R"("NumImagesScanned": 4, "NumImagesStored": 1)", 5, 3, CountCheck::WentDown},
      {R"("NumImagesScanned": 0, "NumImagesStored": 0)", 1, 0, CountCheck::WentDown},
      // All saved pages deleted, some still stored: at most saved + stored + the slack.
      {R"("NumImagesScanned": 110, "NumImagesStored": 10)", 0, 100, CountCheck::Believable},
      {R"("NumImagesScanned": 174, "NumImagesStored": 10)", 0, 100, CountCheck::Believable},
      {R"("NumImagesScanned": 175, "NumImagesStored": 10)", 0, 100, CountCheck::BeyondScanner},
      {R"("NumImagesScanned": 4294967295, "NumImagesStored": 3)", 0, 0, CountCheck::BeyondScanner},
      {R"("NumImagesScanned": 9223372036854775807, "NumImagesStored": 9223372036854775807)", 0, 5,
       CountCheck::Believable},
      // No stored count: what a scanner holds at most.
      {R"("NumImagesScanned": 1000)", 0, 0, CountCheck::Believable},
      {R"("NumImagesScanned": 1001)", 0, 0, CountCheck::BeyondScanner},
      {R"("NumImagesScanned": 1001, "NumImagesStored": "many")", 0, 0, CountCheck::BeyondScanner},
  };
  // The slack cases fix the slack at 64: with 100 saved and 10 stored, 174 is believable and 175
  // is not. The all-maximum case has saved + stored + slack above the int64 range, yet Believable
  // is expected, so that sum must not wrap into a refusal.
  for (const auto& c : cases) {
    // "State" is put first so that every case reads and only the count check can differ.
    const StatusReading reading = ReadScanStatus(Reply(R"("State": "Scanning", )" + c.members));
    ASSERT_TRUE(reading) << c.members;
    EXPECT_EQ(CheckScannedCount(*reading.status, c.highestSeen, c.saved), c.expected) << c.members;
    // The checked reader must refuse exactly the cases the plain check does not call Believable.
    const StatusReading checked = ReadCheckedScanStatus(Reply(R"("State": "Scanning", )" + c.members), c.highestSeen, c.saved);
    EXPECT_EQ(static_cast<bool>(checked), c.expected == CountCheck::Believable) << c.members;
  }
  const StatusReading down =
      ReadCheckedScanStatus(Reply(R"("State": "Scanning", "NumImagesScanned": 2, "NumImagesStored": 0)"), 3, 3);
  // The WentDown problem names the field and gives both numbers, the old one first.
  EXPECT_EQ(down.problem, "\"NumImagesScanned\" went down from 3 to 2");
  const StatusReading huge = ReadCheckedScanStatus(
      Reply(R"("State": "Scanning", "NumImagesScanned": 4294967295, "NumImagesStored": 3)"), 0, 0);
  // The BeyondScanner problem names the field and the count that cannot be held.
  EXPECT_EQ(huge.problem, "\"NumImagesScanned\" 4294967295 is more than the scanner can hold");
}

}  // namespace
}  // namespace scanner_api
