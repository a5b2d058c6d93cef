// The command bench during a scan: status, counters, images, metadata and deletion.
#include <filesystem>
#include <regex>

#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "bench_fixture.h"
#include "probex/meta_data_panel.h"
#include "tests/gui_support/gui_test.h"
#include "tests/test_support/non_page_replies.h"

namespace probex_test {
namespace {

using gui_test::ExpectMessageBox;

// Fixture for tests run inside a scanning session. Open must come first in each test, because it
// fills base and q, which every URL expectation is built from. The setters drive the bench's
// counters the way a typed number would.
class ScanTest : public BenchTest {
 protected:
  // The steps run in this order because each needs the one before it. The simulator must run
  // before settings can name its address. The frame reads those settings when it opens. The
  // session then supplies bench->sessionId, which q is made from. The scenario is taken by value,
  // so setting pages changes only this copy.
  void Open(int pages, sim::Scenario scenario) {
    scenario.pages = pages;
    StartSimulator(scenario);
    WriteSettingsForSimulator();
    OpenFrame();
    StartSession();
    // base is the session endpoint on the simulator's address. Per-image URLs are base plus a path
    // plus q, e.g. base + "/image/2" + q.
    base = "http://" + simulator->Address() + "/api/session";
    q = "?SessionId=" + bench->sessionId;
  }
  // Uses the default fast scenario, sized to the requested page count.
  void Open(int pages) { Open(pages, FastScenario(pages)); }
  // wxSpinCtrl::SetValue sends no text event, so the handler is called by hand with dummy. This
  // makes the bench rebuild its URL and state as if the number were typed.
  void SetImageCounter(int n) { bench->imgNumSpn->SetValue(n), bench->OnImgNumSpnText(dummy); }
  void SetDeleteCounter(int n) { bench->delImgNumSpn->SetValue(n), bench->OnDelImgNumSpnText(dummy); }
  // Gives the expected file for image n under images, using the default prefix with the scan time
  // stamp. For example, stamp S and n 3 give images + "image-S-3.jpg". It fits JPEG replies only;
  // other formats build their own path.
  std::string ImagePath(long n) const { return images + "image-" + bench->ScanTimeStamp + "-" + std::to_string(n) + ".jpg"; }

  // Both strings are empty until Open runs.
  std::string base, q;
  // Blank event handed to handlers that are called directly.
  wxCommandEvent dummy;
};

TEST_F(ScanTest, StatusSetsTheCountersAndTheStatusLine) {
  Open(5);
  Press(bench->getStatusBtn);
  // With no pages scanned, status leaves every counter at the range 0 to 0.
  EXPECT_EQ(bench->imgNumSpn->GetMax(), 0) << "nothing scanned yet: still 0 to 0";
  ScanAll(5);
  // After the scan the stamp is exactly 14 characters, and image file names embed it.
  EXPECT_EQ(bench->ScanTimeStamp.size(), 14u);
  Press(bench->getStatusBtn);
  EXPECT_EQ(Targets("GetSession").back(), "GET /api/session" + q);
  // The memory figure is matched by a digit pattern, not by a fixed value; the other fields must
  // match exactly.
  EXPECT_TRUE(std::regex_match(StatusText(), std::regex("Scanner State: Done Scanning     Images Scanned: 5     "
                                                        "Images Retrieved: 0     Images Stored on Scanner: 5     "
                                                        "Memory Available: [0-9]+%")))
      << StatusText();
  // Each of the three counters takes the range 1 to the stored total and is reset to 1.
  for (wxSpinCtrl* counter : {bench->imgNumSpn, bench->metaImgNumSpn, bench->delImgNumSpn}) {
    EXPECT_EQ(counter->GetMin(), 1);
    EXPECT_EQ(counter->GetMax(), 5);
    EXPECT_EQ(counter->GetValue(), 1);
  }
  EXPECT_EQ(Box(bench->imgUrlTxt), base + "/image/1" + q);
  EXPECT_EQ(Box(bench->metaUrlTxt), base + "/metadata/1" + q);
  EXPECT_EQ(Box(bench->delImgUrlTxt), base + "/image/1" + q);
}

TEST_F(ScanTest, GetOneImageStreamsItToDiskAndLogsAfterTheStatus) {
  Open(3);
  ScanAll(3);
  Press(bench->getStatusBtn);
  // Counting earlier requests lets the test look only at what one image press sends: the image,
  // then a status request.
  const auto before = simulator->Requests().size();
  Press(bench->getImageBtn);

  const auto all = AllTargets();
  ASSERT_EQ(all.size(), before + 2);
  EXPECT_EQ(all[before], "GET /api/session/image/1" + q);
  EXPECT_EQ(all[before + 1], "GET /api/session" + q);
  ASSERT_TRUE(std::filesystem::exists(ImagePath(1))) << ImagePath(1);
  EXPECT_EQ(ReadFileBytes(ImagePath(1)), simulator->ImageBytes(1));
  // No file with the .part extension may be left beside the saved image.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ImagePath(1)).parent_path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path() << ": a part file was left";
  EXPECT_EQ(bench->retrievedImgNum, 1);
  // After a fetch, the counter moves to the next number not yet fetched, and the URL box follows
  // it.
  EXPECT_EQ(bench->imgNumSpn->GetValue(), 2);
  EXPECT_EQ(Box(bench->imgUrlTxt), base + "/image/2" + q);

  const std::string log = LogText();
  // rfind finds the last block of each kind. The log must end with the image block, which ends in
  // the no-JSON line because a JPEG body is not JSON.
  const size_t status = log.rfind("\n\nGet Status:\n");
  const size_t image = log.rfind("\n\nGet Image:\n");
  ASSERT_NE(image, std::string::npos);
  EXPECT_LT(status, image) << "the image block comes last";
  EXPECT_TRUE(log.ends_with("response.json:\nNo JSON Available"));
  // Searching from the image block's start ties the JPEG content type to that block, not to an
  // earlier one.
  EXPECT_NE(log.find("'Content-Type': 'image/jpeg'", image), std::string::npos);
}

TEST_F(ScanTest, NextImageSkipsWhatWasFetched) {
  Open(5);
  ScanAll(5);
  Press(bench->getStatusBtn);
  // (image fetched, counter after): fetched numbers are passed over; none left after it: it stays.
  const std::pair<int, int> steps[] = {{3, 4}, {4, 5}, {2, 5}, {5, 5}, {1, 1}};
  // Once the loop ends, all five images are fetched, and retrievedImgNum counts each number once.
  for (const auto& [fetch, next] : steps) {
    SetImageCounter(fetch);
    Press(bench->getImageBtn);
    EXPECT_EQ(bench->imgNumSpn->GetValue(), next) << "after image " << fetch;
    EXPECT_TRUE(std::filesystem::exists(ImagePath(fetch)));
  }
  EXPECT_EQ(bench->retrievedImgNum, 5);
}

TEST_F(ScanTest, GetAllImagesFetchesEveryNumberWithAStatusAfterEach) {
  Open(3);
  ScanAll(3);
  Press(bench->getStatusBtn);
  Press(bench->getImageBtn);  // image 1, fetched again below
  const auto before = simulator->Requests().size();
  Press(bench->getAllImagesBtn);
  const auto all = AllTargets();
  // Only the requests sent by Get All are kept, using the count taken before the press.
  const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
  // Get All re-requests image 1 even though it was fetched already, and it follows each image with
  // a status request.
  EXPECT_EQ(sent, (std::vector<std::string>{"GET /api/session/image/1" + q, "GET /api/session" + q,
                                            "GET /api/session/image/2" + q, "GET /api/session" + q,
                                            "GET /api/session/image/3" + q, "GET /api/session" + q}));
  // After the run the counter reads 1 rather than staying on the last number.
  EXPECT_EQ(bench->imgNumSpn->GetValue(), 1);
  for (long n = 1; n <= 3; ++n) EXPECT_EQ(ReadFileBytes(ImagePath(n)), simulator->ImageBytes(n));
}

TEST_F(ScanTest, AnImageRequestBeforeAnyStatusAsksForImageZeroAndPopsUp) {
  Open(2);
  ScanAll(2);
  // With no status yet, the counter is 0, so the image URL names image 0.
  EXPECT_EQ(Box(bench->imgUrlTxt), base + "/image/0" + q);
  ExpectMessageBox("Image Request Failure",
                   "Get Status is required prior to an Image Request\nIf you requested status, then the image(s) may "
                   "have been deleted.");
  Press(bench->getImageBtn);
  gui_test::VerifyDialogsSeen();
  // Exactly one image request goes out. Its failure is what brings up the pop-up.
  EXPECT_EQ(Targets("GetImage"), std::vector<std::string>{"GET /api/session/image/0" + q});
  EXPECT_TRUE(bench->retrievedImageTracker.GetImageArray().empty());
  // The status request that follows gives the counter its range; the search moves it on.
  EXPECT_EQ(bench->imgNumSpn->GetValue(), 1);
  // The failed request leaves the images folder empty.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images), std::filesystem::directory_iterator()), 0);
}

// A 200 that is not the whole page fails as any other status does: the pop-up, nothing under
// the image's name, not counted as fetched; the next request for it saves the page.
class ScanTestNonPageReply : public ScanTest, public testing::WithParamInterface<test_support::NonPageReply> {};

TEST_P(ScanTestNonPageReply, FailsAsAnyOtherStatusAndLeavesNoFile) {
  const test_support::NonPageReply& c = GetParam();
  sim::Scenario scenario = FastScenario(2);
  // The format decides which extension the retry below must produce.
  scenario.format = c.format;
  // Only one fault is set; per the comment above, the next request for the same image gets the
  // whole page.
  scenario.faults = {c.fault};
  Open(2, scenario);
  ScanAll(2);
  Press(bench->getStatusBtn);
  // The counter is set after the status, because the status reply resets it to 1.
  SetImageCounter(2);
  ExpectMessageBox("Image Request Failure",
                   "Get Status is required prior to an Image Request\nIf you requested status, then the image(s) may "
                   "have been deleted.");
  Press(bench->getImageBtn);
  gui_test::VerifyDialogsSeen();
  EXPECT_TRUE(bench->retrievedImageTracker.GetImageArray().empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images), std::filesystem::directory_iterator()), 0);

  // The counter is set again so the retry asks for image 2, whatever the failure did to the
  // counter.
  SetImageCounter(2);
  Press(bench->getImageBtn);
  // tiff maps to tif, pdf stays pdf, and any other format gives jpg.
  const std::string extension = c.format == std::string("tiff") ? "tif" : c.format == std::string("pdf") ? "pdf" : "jpg";
  const std::string path = images + "image-" + bench->ScanTimeStamp + "-2." + extension;
  EXPECT_EQ(ReadFileBytes(path), simulator->ImageBytes(2));
  EXPECT_EQ(bench->retrievedImageTracker.GetImageArray(), std::set<long>{2});
  // One file only: the failed attempt left nothing behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images), std::filesystem::directory_iterator()), 1);
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Replies, ScanTestNonPageReply, testing::ValuesIn(test_support::NonPageReplies(2)),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, DeleteSkipsDeletedNumbersAndDeleteAllFinishesTheRest) {
  Open(3);
  ScanAll(3);
  Press(bench->getStatusBtn);
  Press(bench->deleteImageBtn);
  EXPECT_EQ(Targets("DeleteImage"), std::vector<std::string>{"DELETE /api/session/image/1" + q});
  // A successful delete moves the delete counter to the next number, 2.
  EXPECT_EQ(bench->delImgNumSpn->GetValue(), 2);
  EXPECT_NE(LogText().find("\n\nDelete Image:\n"), std::string::npos);

  const auto before = simulator->Requests().size();
  SetDeleteCounter(1);
  Press(bench->deleteImageBtn);
  EXPECT_EQ(simulator->Requests().size(), before) << "an image already deleted sends nothing";

  // Delete All sends requests only for 2 and 3, since 1 is already in the deleted tracker; 1
  // appears once in the list, from the first press.
  Press(bench->deleteAllImagesBtn);
  EXPECT_EQ(Targets("DeleteImage"), (std::vector<std::string>{"DELETE /api/session/image/1" + q,
                                                              "DELETE /api/session/image/2" + q,
                                                              "DELETE /api/session/image/3" + q}));
  EXPECT_TRUE(simulator->StoredImageNumbers().empty());
  // After Delete All the delete counter is back at 1.
  EXPECT_EQ(bench->delImgNumSpn->GetValue(), 1);
  EXPECT_EQ(bench->deletedImageTracker.GetImageArray(), (std::set<long>{1, 2, 3}));
}

TEST_F(ScanTest, AFailedDeletePopsUpAndLeavesTheNumberToTryAgain) {
  sim::Scenario scenario = FastScenario();
  // The simulator refuses the delete of image 2.
  scenario.deleteFailures = {2};
  Open(3, scenario);
  ScanAll(3);
  Press(bench->getStatusBtn);
  SetDeleteCounter(2);
  ExpectMessageBox("Delete Image Request Failure", "Image 2 may have previously been deleted");
  Press(bench->deleteImageBtn);
  gui_test::VerifyDialogsSeen();
  // A refused delete is not recorded, so image 2 can be deleted later.
  EXPECT_TRUE(bench->deletedImageTracker.GetImageArray().empty());
  EXPECT_EQ(bench->delImgNumSpn->GetValue(), 3) << "the next number, as after a success";
}

TEST_F(ScanTest, ScanErrorsPopUpWithTheirTableText) {
  sim::Scenario scenario = FastScenario();
  // The scenario reports a scan error once one page has been scanned.
  scenario.errorAfterPages = std::make_pair(1, 3);
  Open(3, scenario);
  Press(bench->startScanningBtn);
  // Scanning runs while events are drained, so the test waits here until the simulator has counted
  // a page.
  ASSERT_TRUE(gui_test::DrainUntil([&] { return simulator->ScannedPageTotal() >= 1; }));
  ExpectMessageBox("Scan Failure!", "Scanner reported an error code of Paper jam");
  // The loop keeps asking for status until a dialog has shown, since the error can come in after
  // the page.
  ASSERT_TRUE(gui_test::DrainUntil([&] {
    if (!gui_test::ShownDialogs().empty()) return true;
    Press(bench->getStatusBtn);  // the error may come a moment after the page
    return !gui_test::ShownDialogs().empty();
  }));
  gui_test::VerifyDialogsSeen();
  // After the error pop-up, the status bar shows a line starting "Status:".
  EXPECT_TRUE(StatusText().starts_with("Status:")) << StatusText();
}

TEST_F(ScanTest, StatusRepliesOutsideTheTableOrWithoutTheirMembersAreHandled) {
  sim::Scenario scenario = FastScenario();
  // odd answers the first status request with State Error and ErrorNum 99. That code is outside
  // the error table, so the pop-up reads "Unknown error 99". The counts in the same reply are
  // still taken.
  sim::Fault odd;
  odd.request = "GetSession";
  odd.call = 1;
  odd.kind = "json";
  odd.json = {{"Status", {{"State", "Error"}, {"ErrorNum", 99}, {"NumImagesScanned", 2}, {"NumImagesStored", 2},
                          {"PercentAvailable", 98}}}};
  // bare answers the second status request with a reply that has no Status member.
  sim::Fault bare = odd;
  bare.call = 2;
  bare.json = {{"Configuration", sim::Json::object()}};
  scenario.faults = {odd, bare};
  Open(3, scenario);
  ExpectMessageBox("Scan Failure!", "Scanner reported an error code of Unknown error 99");
  Press(bench->getStatusBtn);
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(bench->totalImagesAvailable, 2);

  Press(bench->getStatusBtn);
  EXPECT_EQ(StatusText(), "Unexpected reply to Get Status: no \"Status\" member");
  // A reply without Status is reported in the status bar, and the totals and counter range from
  // the previous reply stay as they were.
  EXPECT_EQ(bench->totalImagesAvailable, 2) << "nothing changes";
  EXPECT_EQ(bench->imgNumSpn->GetMax(), 2);
}

TEST_F(ScanTest, MetadataTabIsMadeOnceAndCollectsEveryReply) {
  sim::Scenario scenario = FastScenario();
  // The third metadata request gets a reply that is not JSON.
  sim::Fault notJson;
  notJson.request = "GetImageMetadata";
  notJson.call = 3;
  notJson.kind = "not-json";
  scenario.faults.push_back(notJson);
  Open(2, scenario);
  ScanAll(2);
  Press(bench->getStatusBtn);
  auto* nb = frame->nb;
  const int pages = static_cast<int>(nb->GetPageCount());
  // The metadata tab does not exist until the first metadata request.
  EXPECT_EQ(nb->metaDataPanel, nullptr);

  Press(bench->getMetaDataBtn);
  ASSERT_NE(nb->metaDataPanel, nullptr);
  EXPECT_EQ(static_cast<int>(nb->GetPageCount()), pages + 1);
  EXPECT_EQ(nb->GetPageText(pages), "Meta Data");
  // Adding the tab does not move the notebook off page 0.
  EXPECT_EQ(nb->GetSelection(), 0) << "the new tab is not selected";
  EXPECT_EQ(StatusText(), "Meta Data tab added/updated");
  // After fetching metadata 1 the counter moves to 2.
  EXPECT_EQ(bench->metaImgNumSpn->GetValue(), 2);
  EXPECT_EQ(Targets("GetImageMetadata"), std::vector<std::string>{"GET /api/session/metadata/1" + q});

  Press(bench->getMetaDataBtn);
  EXPECT_EQ(static_cast<int>(nb->GetPageCount()), pages + 1);
  // The second press fetches 2, the last number, and the counter does not go past its maximum.
  EXPECT_EQ(bench->metaImgNumSpn->GetValue(), 2) << "stays within its range";
  Press(bench->getMetaDataBtn);  // the third reply is not JSON

  const std::string text = nb->metaDataPanel->Text();
  EXPECT_TRUE(text.starts_with("Headers:\n{\n    '")) << text;
  size_t blocks = 0;
  // Counts the "Headers:" blocks: one per reply, the non-JSON reply included.
  for (size_t at = text.find("Headers:\n"); at != std::string::npos; at = text.find("Headers:\n", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 3u);
  // The non-JSON reply is the last block and says so.
  EXPECT_TRUE(text.ends_with("\nJSON:\nNo JSON Data Available\n\n")) << text;
  // The panel's text control shows the same text the panel holds.
  EXPECT_EQ(nb->metaDataPanel->metaDataCtl->GetValue().utf8_string(), text);
}

TEST_F(ScanTest, AnImageThatCannotBeWrittenIsReportedAndLeavesNoFile) {
  Open(2);
  ScanAll(2);
  Press(bench->getStatusBtn);
  // The path names a folder that is never created.
  const std::string missing = folder.File("no-such-folder");
  // SetSettings takes the file name prefix first, then the destination folder.
  bench->SetSettings("image-%T-", missing);
  Press(bench->getImageBtn);
  const std::string path = missing + "/image-" + bench->ScanTimeStamp + "-1.jpg";
  EXPECT_TRUE(StatusText().starts_with("Unable to save image " + path + ": ")) << StatusText();
  // A failed write does not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The image is still marked as fetched, so the next press goes on to image 2.
  EXPECT_EQ(bench->retrievedImageTracker.GetImageArray(), std::set<long>{1});

  // An empty destination means the working folder, never the file system's root.
  bench->SetSettings("plain-", "");
  Press(bench->getImageBtn);
  EXPECT_EQ(bench->outputDestination, "");
  // With no %T in the prefix, the name is just the prefix plus the number, e.g. plain-2.jpg.
  EXPECT_EQ(ReadFileBytes(folder.File("plain-2.jpg")), simulator->ImageBytes(2));
  EXPECT_FALSE(std::filesystem::exists("/plain-2.jpg"));
}

}  // namespace
}  // namespace probex_test
