/*
 * Checks the scan engine's text helpers and one live job against a port where nothing answers. The
 * helper tests are tables of inputs and expected outputs. They run through StatusLine,
 * WithoutHtmlTags, the ScanningApp code texts and GetFileName. Later tests exercise the engine's
 * configuration object and its file writes. The last test records every event a job fires and
 * waits for the job's threads to end before reading them.
 */
#include "scan_engine/scan_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scan_engine/diagnostic_line.h"
#include "scan_engine/scan_status_fields.h"
#include "tests/scan_engine/event_recorder.h"
#include "tests/scanner_api/unused_port.h"

namespace scan_engine {
namespace {

namespace fs = std::filesystem;
using scanner_api::EVENT_POPUP_ERROR;
using scanner_api::EVENT_SCAN_COMPLETED;
using scanner_api::EVENT_STATUS_UPDATE;
using scanner_api::EVENT_UPDATE_LOG;

// Reads the file in binary mode so that payloads with any byte compare exactly.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Items are joined by TEXT_SPACER, eight blanks. Images Downloaded appears only for a nonzero
// downloaded count, and Last Error only for a nonzero error code, which is turned into text: 3
// gives Paper jam, and the unlisted 42 gives Unknown error 42. Value-initialised fields still
// print every other item, with an empty state and zeros.
TEST(StatusLine, ItemsJoinedByTheSpacerWithOptionalDownloadedAndLastError) {
  const std::string sp = TEXT_SPACER;
  ASSERT_EQ(sp, "        ");
  const struct {
    ScanStatusFields fields;
    long long downloaded;
    long long lastError;
    std::string line;
  } cases[] = {
      {{"Scanning", 0, 3, 1, 97}, 2, 0,
       "Scanner State: Scanning" + sp + "Images Available: 3" + sp + "Images Downloaded: 2" + sp +
           "Images Stored in Scanner: 1" + sp + "Memory Available: 97"},
      {{"Scanning", 0, 3, 3, 90}, 0, 0,
       "Scanner State: Scanning" + sp + "Images Available: 3" + sp + "Images Stored in Scanner: 3" + sp +
           "Memory Available: 90"},
      {{}, 0, 0,
       "Scanner State: " + sp + "Images Available: 0" + sp + "Images Stored in Scanner: 0" + sp + "Memory Available: 0"},
      {{"Error", 3, 2, 0, 99}, 2, 3,
       "Scanner State: Error" + sp + "Images Available: 2" + sp + "Images Downloaded: 2" + sp +
           "Images Stored in Scanner: 0" + sp + "Memory Available: 99" + sp + "Last Error: Paper jam"},
      {{"Error", 42, 0, 0, 99}, 0, 42,
       "Scanner State: Error" + sp + "Images Available: 0" + sp + "Images Stored in Scanner: 0" + sp +
           "Memory Available: 99" + sp + "Last Error: Unknown error 42"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusLine(c.fields, c.downloaded, c.lastError), c.line);
}

// Text from a < to the next > on the same line is a tag and becomes one blank, then the result is
// trimmed. In the first case, three tags before Conflict, two in between and three after leave
// Conflict, two blanks, Session busy. In a < b and c > d, everything between the brackets goes. A
// tag crossing a newline, or a < with no closing >, is left as it is.
TEST(WithoutHtmlTags, EachTagOnOneLineBecomesOneBlankThenTrimmed) {
  const struct {
    const char* text;
    const char* stripped;
  } cases[] = {
      {"<html><body><h1>Conflict</h1><p>Session busy</p></body></html>", "Conflict  Session busy"},
      {"  plain text \n", "plain text"},
      {"a < b and c > d", "a   d"},
      {"open <tag\nacross> lines", "open <tag\nacross> lines"},
      {"no close <", "no close <"},
      {"<><>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutHtmlTags(c.text), c.stripped) << c.text;
}

// Download thread codes 0 to 4 have fixed texts, and any other code, negatives included, gives an
// empty string. Scanner codes without a text fall back to Unknown error and the number. The
// timestamp is checked only for its length of fourteen characters.
TEST(ScanningAppTexts, DownloadAndScannerErrorCodes) {
  const struct {
    long long code;
    const char* text;
  } threadCodes[] = {{0, "Success"},
                     {1, "Unable to get image from scanner"},
                     {2, "Unable to save image to disk"},
                     {3, "Unable to save image metadata to disk"},
                     {4, "Unable to delete image from scanner"},
                     {5, ""},
                     {-1, ""}};
  for (const auto& c : threadCodes) EXPECT_EQ(ScanningApp::GetThreadErrorFromCode(c.code), c.text) << c.code;
  EXPECT_EQ(ScanningApp::GetScannerErrorFromCode(3), "Paper jam");
  EXPECT_EQ(ScanningApp::GetScannerErrorFromCode(16), "Unknown error 16");
  EXPECT_EQ(ScanningApp::GetTimeStamp().size(), 14u);
}

// The expanded pattern is joined to the destination with exactly one slash, or stands alone when
// the destination is empty. Every %d becomes the number, so page%d_%d with 3 gives page3_3. %T
// adds nothing in these cases, and a pattern with no placeholder is used as it is.
TEST(ScanningAppFileNames, PatternStampNumberAndFolder) {
  const struct {
    const char* destination;
    const char* pattern;
    long long number;
    const char* extension;
    const char* path;
  } cases[] = {
      {"scan", "image-%T-%d", 7, "jpg", "scan/image--7.jpg"},
      {"scan/", "image-%T-%d", 12, "json", "scan/image--12.json"},
      {"", "page%d_%d", 3, "tif", "page3_3.tif"},
      {"/tmp/out", "fixed", 9, "pdf", "/tmp/out/fixed.pdf"},
  };
  for (const auto& c : cases) {
    auto engine = ScanningApp::Create("", c.destination, c.pattern);
    EXPECT_EQ(engine->GetFileName(c.number, c.extension), c.path);
  }
}

// A fresh engine has an empty Configuration object. A new key is appended, while an existing key
// gets its new value in its first slot, so ColorMode, changed to Gray, stays ahead of Resolution.
TEST(ScanningAppConfiguration, NewKeysAppendExistingKeysKeepTheirPlace) {
  auto engine = ScanningApp::Create();
  EXPECT_EQ(scanner_api::WriteJson(engine->ScanConfiguration()), R"({"Configuration": {}})");
  engine->SetConfigSetting("ColorMode", "Color");
  engine->SetConfigSetting("Resolution", 300);
  engine->SetConfigSetting("ColorMode", "Gray");
  EXPECT_EQ(scanner_api::WriteJson(engine->ScanConfiguration()),
            R"({"Configuration": {"ColorMode": "Gray", "Resolution": 300}})");
}

// SaveToDisk must fully replace a longer existing file. On failure it must return false and print
// its error on standard output.
TEST(ScanningAppSaveToDisk, WritesOrReportsTheFailure) {
  const fs::path dir = fs::temp_directory_path() / ("engine-save-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "a.jpg";
  std::ofstream(file) << "an older and longer content";
  // The payload contains a zero byte, so the length is passed explicitly; a plain literal would
  // end at that byte.
  EXPECT_TRUE(ScanningApp::SaveToDisk(file.string(), std::string("\xff\xd8\x00\x01", 4)));
  EXPECT_EQ(ReadFile(file), std::string("\xff\xd8\x00\x01", 4));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only a.jpg, no part file";

  // Both failing calls below print to standard output, captured here so that the message can be
  // checked afterwards.
  testing::internal::CaptureStdout();
  // The parent folder does not exist, so the file cannot be opened.
  EXPECT_FALSE(ScanningApp::SaveToDisk((dir / "missing" / "b.jpg").string(), "x"));
  // Only where /dev/full is a character device: writes to it fail for lack of space, so these
  // 65536 bytes cannot be stored.
  if (fs::status("/dev/full").type() == fs::file_type::character) {
    EXPECT_FALSE(ScanningApp::SaveToDisk("/dev/full", std::string(1 << 16, 'x')));
    // Written in place: a file renamed over the device would replace it.
    EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: Unable to write to disk\n"), std::string::npos);
  fs::remove_all(dir);
}

// Nothing listens on the port, so the session request fails. The job must report exactly four
// events in order: the logged POST, a status line cleared to one empty string, a popup, and a
// single completion without data.
TEST(ScanningAppJob, ScannerThatDoesNotAnswerEndsWithPopupAndOneCompletion) {
  test_support::EventRecorder recorder;
  const test_support::UnusedLoopbackPort unused;
  const int port = unused.Port();
  ASSERT_GT(port, 0);
  {
    auto engine = ScanningApp::Create("127.0.0.1:" + std::to_string(port), "scan", "image-%T-%d", recorder.Function(),
                                      EngineTiming{std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
    engine->StartScanning(false);
    // Leaving the inner scope destroys the engine as soon as the completion has been seen.
    ASSERT_TRUE(recorder.WaitForCount(EVENT_SCAN_COMPLETED, 1));
  }
  // Every thread the job started must then end within 10 seconds, before the recorded events are
  // read.
  ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(10)));
  const auto events = recorder.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, EVENT_UPDATE_LOG);  // the one BeginSession; no EndSession without a session
  EXPECT_NE(events[0].data.at(0).find("POST http://127.0.0.1:"), std::string::npos);
  EXPECT_EQ(events[1].name, EVENT_STATUS_UPDATE);
  EXPECT_EQ(events[1].data, std::vector<std::string>{""});
  EXPECT_EQ(events[2].name, EVENT_POPUP_ERROR);
  EXPECT_EQ(events[2].data, (std::vector<std::string>{"Unable to start scan", GENERIC_SCANNER_ERROR}));
  EXPECT_EQ(events[3].name, EVENT_SCAN_COMPLETED);
  EXPECT_TRUE(events[3].data.empty());
}

}  // namespace
}  // namespace scan_engine
