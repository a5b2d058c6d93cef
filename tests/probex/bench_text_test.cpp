/*
 * Checks the bench's text helpers without opening a window. These cover the log block written for
 * each reply, image file paths, the choice of the next image number, reading and printing scanner
 * status, and key/value info lines. Every test passes fixed inputs and compares whole results, so
 * any change in spacing or wording fails here.
 */
#include <gtest/gtest.h>

#include "probex/bench_log_block.h"
#include "probex/image_file_name.h"
#include "probex/scanner_status.h"

namespace {

using scanner_api::Json;

// The parts come in a fixed order: URL, status code, status text taken from X-Status, headers,
// encoding, then the JSON body. The JSON body is shown with single quotes, and each entry after
// the first begins with five spaces.
TEST(LogBlockText, WritesEveryPartInOrder) {
  scanner_api::HttpReply reply;
  reply.received = true;
  reply.status = 200;
  reply.url = "http://127.0.0.1:9/api/session?SessionId=abc";
  reply.headers.Add("Content-Type", "application/json; charset=utf-8");
  reply.headers.Add("X-Status", "All fine");
  reply.charset = "utf-8";
  reply.body = R"({"SessionId": "abc", "n": [1, 2]})";
  EXPECT_EQ(probex::LogBlockText("Start Session", reply),
            "\n\nStart Session:\n"
            "response.url:\nhttp://127.0.0.1:9/api/session?SessionId=abc\n"
            "response.status_code:\n200\n"
            "Status Text:\nAll fine\n"
            "response.headers:\n{\n    'Content-Type': 'application/json; charset=utf-8',\n     'X-Status': 'All fine'\n}\n"
            "response.encoding:\nutf-8\n"
            "response.json:\n{\n    'SessionId': 'abc',\n     'n': [1, 2]\n}");
}

TEST(LogBlockText, SaysWhenThereIsNoJson) {
  scanner_api::HttpReply html;
  html.received = true;
  html.status = 404;
  html.url = "http://h/api/session/image/0?SessionId=x";
  html.body = "<html>Status:Image not found<br></html>";
  const std::string htmlBlock = probex::LogBlockText("Get Image", html);
  // Without an X-Status header, the status text comes from the HTML body after "Status:", up to
  // the next tag.
  EXPECT_NE(htmlBlock.find("Status Text:\nImage not found\n"), std::string::npos) << htmlBlock;
  // With no headers the braces hold only the indent, and no charset prints as None.
  EXPECT_NE(htmlBlock.find("response.headers:\n{\n    \n}\nresponse.encoding:\nNone\n"), std::string::npos) << htmlBlock;
  EXPECT_TRUE(htmlBlock.ends_with("response.json:\nNo JSON Available")) << htmlBlock;

  scanner_api::HttpReply empty = html;
  empty.status = 200;
  empty.body.clear();
  // An empty body gives "No Status" as well.
  EXPECT_NE(probex::LogBlockText("Stop Scan", empty).find("Status Text:\nNo Status\n"), std::string::npos);
  EXPECT_TRUE(probex::LogBlockText("Stop Scan", empty).ends_with("response.json:\nNo JSON Available"));

  scanner_api::HttpReply streamed = empty;
  streamed.bodyFilePath = "/tmp/image-1.jpg";
  streamed.body = "{}";  // never shown once the body went to a file
  EXPECT_TRUE(probex::LogBlockText("Get Image", streamed).ends_with("response.json:\nNo JSON Available"));
}

// Each %T in the prefix becomes the stamp, and a lone % stays as written. An empty stamp leaves
// image--3, and an empty destination gives a bare file name.
TEST(ImageFileName, BuildsThePathFromDestinationPrefixAndNumber) {
  struct Case {
    std::string destination, prefix;
    long number;
    std::string extension, stamp, expected;
  } cases[] = {
      {"/scans/", "image-%T-", 3, "jpg", "20240102030405", "/scans/image-20240102030405-3.jpg"},
      {"/scans/", "image-%T-", 3, "jpg", "", "/scans/image--3.jpg"},
      {"/scans/", "plain-", 12, "pdf", "20240102030405", "/scans/plain-12.pdf"},
      {"/scans/", "%T_%T_%", 1, "tif", "X", "/scans/X_X_%1.tif"},
      {"", "image-%T-", 2, "tif", "S", "image-S-2.tif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probex::GetFileName(c.destination, c.prefix, c.number, c.extension, c.stamp), c.expected);
  }
  EXPECT_EQ(probex::WithTrailingSeparator("/scans"), "/scans/");
  EXPECT_EQ(probex::WithTrailingSeparator("/scans/"), "/scans/");
  EXPECT_EQ(probex::WithTrailingSeparator(""), "") << "empty means the working folder, never the root";
}

// Sample trace for the {1, 6} case: from 1, the number 2 is deleted and 3 and 4 are fetched, so
// the answer is 5. For {5, 6}, the only later number, 6, is deleted, so the counter stays at 5.
TEST(NextImageNumber, SkipsFetchedAndDeletedNumbers) {
  const std::set<long> fetched = {3, 4}, deleted = {2, 6}, none;
  struct Case {
    long n, total;
    const std::set<long>* a;
    const std::set<long>* b;
    long expected;
  } cases[] = {
      {2, 5, &fetched, &none, 5},     // 3 and 4 fetched already
      {5, 5, &fetched, &none, 5},     // past the last: stays
      {0, 0, &none, &none, 0},        // before any status
      {1, 6, &fetched, &deleted, 5},  // 2 deleted, 3 and 4 fetched
      {4, 6, &fetched, &deleted, 5},
      {5, 6, &fetched, &deleted, 5},  // 6 deleted and last
      {1, 3, &none, &none, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probex::NextImageNumber(c.n, c.total, {c.a, c.b}), c.expected) << c.n << " of " << c.total;
  }
}

TEST(ScannerStatus, ReadsTheFiveFieldsOrSaysWhatIsMissing) {
  std::string problem;
  const auto status = probex::ReadScannerStatus(
      Json::parse(R"({"Status": {"State": "Scanning", "ErrorNum": 0, "NumImagesScanned": 5,
                     "NumImagesStored": 4, "PercentAvailable": 87, "Extra": true}})"),
      problem);
  // Members beyond the five fields are ignored.
  ASSERT_TRUE(status.has_value()) << problem;
  // StatusLine's second argument is the count of images retrieved.
  EXPECT_EQ(probex::StatusLine(*status, 2),
            "Scanner State: Scanning     Images Scanned: 5     Images Retrieved: 2     Images Stored on Scanner: 4"
            "     Memory Available: 87%");

  // On failure the optional is empty and problem names the first missing or wrong member. A number
  // too big for its field is out of range.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"Configuration": {}})", "no \"Status\" member"},
      {R"("text")", "no \"Status\" member"},
      {R"({"Status": {"State": "Idle", "ErrorNum": 0, "NumImagesStored": 0, "PercentAvailable": 9}})",
       "no \"NumImagesScanned\" in \"Status\""},
      {R"({"Status": {"State": "Idle", "ErrorNum": "0", "NumImagesScanned": 1, "NumImagesStored": 0,
          "PercentAvailable": 9}})",
       "\"ErrorNum\" is not a whole number"},
      {R"({"Status": {"State": "Idle", "ErrorNum": 0, "NumImagesScanned": 99999999999, "NumImagesStored": 0,
          "PercentAvailable": 9}})",
       "\"NumImagesScanned\" is out of range"},
  };
  for (const auto& [text, expected] : bad) {
    EXPECT_FALSE(probex::ReadScannerStatus(Json::parse(text), problem).has_value()) << text;
    EXPECT_EQ(problem, expected) << text;
  }
}

// Keys are padded to 30 columns, then one space follows; a longer key just gets the one space.
// Values print as False, None and {'a': 'x'}.
TEST(InfoLines, PadsKeysToThirtyColumns) {
  const Json status = Json::parse(R"({"ScannerState": "Idle", "abc": 1,
      "AVeryLongPropertyNameOf35Characters": false, "Nested": {"a": "x"}, "Nothing": null, "Ratio": 0.5})");
  EXPECT_EQ(probex::InfoLines(status),
            "ScannerState                   Idle\n"
            "abc                            1\n"
            "AVeryLongPropertyNameOf35Characters False\n"
            "Nested                         {'a': 'x'}\n"
            "Nothing                        None\n"
            "Ratio                          0.5\n");
  // Width counts characters, not bytes.
  EXPECT_EQ(probex::InfoLines(Json::parse(R"({"D\u00e9bit": 2})")), "D\xc3\xa9" "bit" + std::string(25, ' ') + " 2\n");
}

}  // namespace
