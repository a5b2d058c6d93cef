// Whole scan jobs in-process against the simulator.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "scan_engine/scan_engine.h"
#include "scanner_api/capabilities.h"
#include "scanner_api/scanner_web_api.h"
#include "simulator/known_text.h"
#include "tests/job_pdf/pdf_contents.h"
#include "tests/test_support/non_page_replies.h"
#include "session_notes/session_note.h"
#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

// Runs whole scan jobs of the command line in-process against the scanner simulator and checks
// each run from three sides: the exit code and its standard output and error, the files left in
// the output folder, and what the simulator recorded (requests, page ledger, open sessions). Each
// test builds a scenario (Pages gives a number of pages served every 30 ms in a chosen format,
// jpeg by default), starts the simulator with StartScanner, then calls Run or RunTogether with the
// address followed by the command and its options. The fixture's two checks tie a JSON summary to
// the folder and to the simulator's ledger, and most tests reuse them. Callbacks passed as during
// run while the command is still working, so a test can send stop signals or end another session
// at a chosen moment.
sim::Scenario Pages(int pages, const std::string& format = "jpeg") {
  sim::Scenario scenario;
  scenario.pages = pages;
  scenario.interval = std::chrono::milliseconds(30);
  scenario.format = format;
  return scenario;
}

// Fixture with the two summary checks the tests share; sim_, dir_, Run, ReadFile and FileNames are
// used here from the CliTest base.
class ScanCommand : public CliTest {
 protected:
  // The summary's saved pages are the files on disk, byte for byte what the scanner served, and
  // nothing else is in the folder (no partial file either).
  void ExpectSummaryMatchesDisk(const Json& summary, const fs::path& folder, const std::string& extension) {
    // listed gathers the file names the summary accounts for (images, metadata files, the PDF).
    // numbers gathers distinct page numbers, so if two saved entries had the same number the count
    // at the end would fall short of "saved".
    std::set<std::string> listed;
    std::set<long long> numbers;
    for (const Json& page : summary["pages"]) {
      // A page that was not saved has a null path (see the lost-page case), so it is skipped
      // before any path is read.
      if (!page["saved"].get<bool>()) continue;
      const fs::path path = page["path"].get<std::string>();
      listed.insert(path.filename().string());
      numbers.insert(page["number"].get<long long>());
      // The extension follows the format, for example a tiff job must give ".tif".
      EXPECT_EQ(path.extension(), extension);
      EXPECT_EQ(path.parent_path(), folder);
      ASSERT_TRUE(fs::is_regular_file(path)) << path;
      EXPECT_EQ(fs::file_size(path), page["bytes"].get<std::uintmax_t>());
      // Byte-for-byte comparison against the image the simulator served for that page number, so a
      // truncated or mixed-up download fails here.
      EXPECT_EQ(ReadFile(path), sim_->ImageBytes(page["number"].get<long>())) << path;
      // A metadata file sits beside its page, so it also counts among the expected names.
      if (!page["metadata"].is_null()) listed.insert(fs::path(page["metadata"].get<std::string>()).filename().string());
    }
    // The PDF is only expected on disk when the summary says it was written.
    if (summary["pdf"]["written"].get<bool>()) {
      listed.insert(fs::path(summary["pdf"]["path"].get<std::string>()).filename().string());
    }
    // Set equality: a stray or partial file in the folder, or a listed file that is absent, makes
    // the two sets differ.
    const auto onDisk = FileNames(folder);
    EXPECT_EQ(std::set<std::string>(onDisk.begin(), onDisk.end()), listed);
    // Distinct saved numbers must equal the summary's saved count.
    EXPECT_EQ(static_cast<long long>(numbers.size()), summary["saved"].get<long long>());
  }

  // Every page the scanner scanned is on disk and was deleted from it; the session is ended.
  void ExpectEveryScannedPageSaved(const Json& summary) {
    // The ledger has one entry per page the scanner scanned, so its size is the true scanned
    // count.
    const auto ledger = sim_->PageLedger();
    EXPECT_EQ(summary["scanned"].get<long long>(), static_cast<long long>(ledger.size()));
    EXPECT_EQ(summary["notSaved"], 0);
    // Each scanned page must be marked deleted on the scanner, which the command only does for
    // pages it has saved.
    for (const auto& page : ledger) EXPECT_TRUE(page.deleted) << "page " << page.number;
    EXPECT_EQ(summary["session"], "ended");
    // A session still open on the simulator would block the next client, so zero is required even
    // after stops and faults.
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
  }
};

// One loop per image format; each pass starts its own scanner and writes to its own subfolder so
// the folder check never sees another format's files.
TEST_F(ScanCommand, EachImageFormatIsSavedDeletedAndSummedUpInJson) {
  for (const auto& [format, extension] : std::vector<std::pair<std::string, std::string>>{
           {"jpeg", ".jpg"}, {"tiff", ".tif"}, {"pdf", ".pdf"}}) {
    SCOPED_TRACE(format);
    StartScanner(Pages(3, format));
    const fs::path folder = dir_ / format;
    const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--json"});
    // ASSERT stops the pass before parsing output that may not be JSON.
    ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
    EXPECT_EQ(result.err, "");
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["scanned"], 3);
    EXPECT_EQ(summary["saved"], 3);
    EXPECT_EQ(summary["notSaved"], 0);
    EXPECT_EQ(summary["pages"].size(), 3u);
    // Without --pdf the pdf block is present but empty: not asked, not written, no path, zero
    // pages.
    EXPECT_EQ(summary["pdf"], Json::parse(R"({"asked": false, "written": false, "path": null, "pages": 0,
                                               "leftOut": [], "error": null, "ocr": null, "searchable": false,
                                               "unrecognised": []})"));
    EXPECT_EQ(summary["session"], "ended");
    EXPECT_EQ(summary["errors"], Json::array());
    EXPECT_EQ(summary["exitCode"], 0);
    ExpectSummaryMatchesDisk(summary, folder, extension);
    // Nothing left on the scanner: each image was deleted after it was saved.
    EXPECT_TRUE(sim_->StoredImageNumbers().empty());
    // EndSession must be the very last request, after every download and delete.
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
  }
}

// A reply that is not the page is a failed try: nothing under the page's name, no delete on
// its strength, and the page saved from the second try; the run ends as if nothing happened.
class ScanCommandNonPageReply : public ScanCommand, public testing::WithParamInterface<test_support::NonPageReply> {};

// Each parameter supplies a format and a fault giving a reply that is not the page; the request
// check at the end expects that fault to hit image 2.
TEST_P(ScanCommandNonPageReply, IsAFailedTryAndThePageIsSavedFromTheSecond) {
  const test_support::NonPageReply& c = GetParam();
  sim::Scenario scenario = Pages(3, c.format);
  // Only this one fault, so the second try of the page is expected to succeed.
  scenario.faults = {c.fault};
  StartScanner(scenario);
  const fs::path folder = dir_ / "out";
  const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--json"});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  const Json summary = Json::parse(result.out);
  EXPECT_EQ(summary["saved"], 3);
  // Maps the format to the expected extension: tiff to ".tif", pdf to ".pdf", anything else to
  // ".jpg".
  const std::string extension = c.format == std::string("tiff") ? ".tif" : c.format == std::string("pdf") ? ".pdf" : ".jpg";
  ExpectSummaryMatchesDisk(summary, folder, extension);
  for (const Json& page : summary["pages"]) {
    const std::string name = fs::path(page["path"].get<std::string>()).filename().string();
    // The name ends with the page's own number, for example page 2 of a jpeg job ends "-2.jpg", so
    // a bad first reply did not shift names.
    EXPECT_TRUE(name.ends_with("-" + std::to_string(page["number"].get<long>()) + extension)) << name;
  }
  // Collects only the requests for image 2; with three pages no other image path ends in "/2".
  std::vector<std::string> image2;
  for (const auto& r : sim_->Requests())
    if ((r.operation == "GetImage" || r.operation == "DeleteImage") && r.path.ends_with("/2")) image2.push_back(r.operation);
  // First GetImage gets the bad reply, the second gets the page, and only then one DeleteImage; a
  // delete after the first try would have thrown the page away.
  EXPECT_EQ(image2, (std::vector<std::string>{"GetImage", "GetImage", "DeleteImage"}));
  ExpectEveryScannedPageSaved(summary);
}

// Test names come from each parameter's name field.
INSTANTIATE_TEST_SUITE_P(Replies, ScanCommandNonPageReply, testing::ValuesIn(test_support::NonPageReplies(2)),
                         [](const auto& info) { return std::string(info.param.name); });

// Output is not a terminal here, so progress arrives as plain lines on standard output.
TEST_F(ScanCommand, SetValuesAreSentAndEachSavedPageIsALineWhenNotOnATerminal) {
  StartScanner(Pages(3));
  const CliResult result = Run({Address(), "scan", "--out", dir_.string(), "--set", "DPI=300", "--set",
                                "ColorMode=Gray", "--set", "ColorBrightness=-7"});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  // LastConfiguration is what the scanner applied; the text values become numbers, so "DPI=300"
  // arrives as 300 and "ColorBrightness=-7" as -7.
  const Json configuration = sim_->LastConfiguration();
  EXPECT_EQ(configuration["DPI"], 300);
  EXPECT_EQ(configuration["ColorMode"], "Gray");
  EXPECT_EQ(configuration["ColorBrightness"], -7);
  // The engine sends Capform's configuration: the scanner's defaults, then the user's values.
  const auto sent = sim_->RequestsFor("SetConfiguration");
  ASSERT_EQ(sent.size(), 1u);
  // rfind with position 0 is a prefix test: the body starts with the scanner default ScanSource,
  // showing defaults come before the user's values.
  EXPECT_EQ(sent[0].body.rfind("{\"Configuration\": {\"ScanSource\": \"DocumentFeeder\"", 0), 0u) << sent[0].body;

  std::istringstream lines(result.out);
  std::string line;
  std::set<std::string> pageLines;
  std::vector<std::string> other;
  while (std::getline(lines, line)) {
    // Page lines are keyed on their first seven characters, "page N ", so the rest of each line
    // may vary and their order does not matter.
    if (line.rfind("page ", 0) == 0) {
      pageLines.insert(line.substr(0, 7));
    } else {
      other.push_back(line);
    }
  }
  EXPECT_EQ(pageLines, (std::set<std::string>{"page 1 ", "page 2 ", "page 3 "}));
  // Besides the page lines there must be exactly one line, the summary.
  ASSERT_EQ(other.size(), 1u) << result.out;
  EXPECT_EQ(other[0].rfind("Saved 3 pages to ", 0), 0u) << other[0];
  EXPECT_NE(other[0].find("; session ended."), std::string::npos);
  // No carriage return, since in-place redrawing is only for a terminal.
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
}

// Each case pairs a --set value the capabilities reject with a part of the message it must
// produce.
TEST_F(ScanCommand, AValueTheScannerDoesNotOfferIsAUsageErrorBeforeAnySession) {
  StartScanner(Pages(2));
  const struct {
    std::string pair, said;
  } cases[] = {
      {"Resolution=300", "the scanner has no setting \"Resolution\"; it offers: ScanSource, ScanSide"},
      {"DPI=250", "the scanner does not offer DPI=250; allowed: 100, 150, 200, 240, 300, 400, 600"},
      {"ColorMode=grey", "allowed: Color, Gray, BW, Color_BW"},
      {"ColorBrightness=51", "allowed: with ColorAutoBrightnessMode=Manual: a whole number from -50 to 50"},
      {"MaxDocumentLength=long", "allowed: a whole number from 50 to 863"},
  };
  for (const auto& c : cases) {
    // Requests are cleared so Operations shows only this run.
    sim_->ClearRequests();
    // DPI=300 is valid and comes first, so the error must be about the second pair.
    const CliResult result = Run({Address(), "scan", "--out", dir_.string(), "--set", "DPI=300", "--set", c.pair});
    EXPECT_EQ(result.exitCode, EXIT_USAGE) << c.pair;
    // Every such message begins with the program name, the option and the pair, e.g.
    // "trevalon-scan: --set DPI=250: ".
    EXPECT_EQ(result.err.rfind("trevalon-scan: --set " + c.pair + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    // Only GetCapabilities was sent: the values are checked against the capabilities before any
    // session begins.
    EXPECT_EQ(Operations(), std::vector<std::string>{"GetCapabilities"}) << c.pair;
  }
  // No run created a file, though each named dir_ as the output folder.
  EXPECT_TRUE(FileNames(dir_).empty());
}

TEST_F(ScanCommand, ASettingsFileIsReplayedAndOnlyWhatTheScannerStillOffersIsKept) {
  StartScanner(Pages(2));
  const fs::path settings = dir_ / "settings.json";
  // DPI 250 is in the file but not among the values the simulator allows (100, 150, 200, 240, 300,
  // 400, 600).
  const std::string text = "{\"ScannerAddress\": \"" + Address() +
                           "\", \"SaveImageMetadata\": false, \"ManualMode\": false, \"Configuration\": "
                           "{\"ColorMode\": \"Gray\", \"DPI\": 250, \"JpegQuality\": \"Best\"}}";
  WriteFile(settings, text);
  // No address on the command line; it comes from the file's ScannerAddress. --quiet is why both
  // streams must be empty.
  const CliResult result = Run({"scan", "--settings", settings.string(), "--out", (dir_ / "pages").string(),
                                "--set", "JpegQuality=Draft", "--quiet"});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const Json configuration = sim_->LastConfiguration();
  EXPECT_EQ(configuration["ColorMode"], "Gray");     // saved, still offered
  EXPECT_EQ(configuration["DPI"], 200);              // saved 250 no longer offered: the default
  EXPECT_EQ(configuration["JpegQuality"], "Draft");  // --set wins over the file
  EXPECT_EQ(FileNames(dir_ / "pages").size(), 2u);
  EXPECT_EQ(ReadFile(settings), text) << "the file is only read";
}

// Each case is a broken settings text and a part of the expected reason; the empty text counts as
// not JSON.
TEST_F(ScanCommand, ADamagedSettingsFileIsAUsageErrorAndIsLeftAsItWas) {
  StartScanner(Pages(1));
  const struct {
    std::string text, said;
  } cases[] = {
      {"{\"ScannerAddress\": \"x\", ", "not JSON"},
      {"[1, 2]", "not a JSON object but a list"},
      {"", "not JSON"},
      {"{\"ScannerAddress\": \"x\", \"Settings\": {}}", "no \"Configuration\" object; found \"ScannerAddress\", \"Settings\""},
      {"{\"Configuration\": \"Gray\"}", "its member \"Configuration\" is not an object"},
      {"{\"ScannerAddress\": 7, \"Configuration\": {}}", "its member \"ScannerAddress\" is not a text"},
  };
  const fs::path settings = dir_ / "settings.json";
  for (const auto& c : cases) {
    // The same file is rewritten for each case, and read back afterwards to show the command left
    // it as written.
    WriteFile(settings, c.text);
    const CliResult result = Run({Address(), "scan", "--settings", settings.string(), "--out", dir_.string()});
    EXPECT_EQ(result.exitCode, EXIT_USAGE) << c.text;
    // The reason follows the option and path, as in "--settings <path>: not JSON".
    EXPECT_NE(result.err.find("--settings " + settings.string() + ": " + c.said), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(settings), c.text);
    // Only the settings file is in dir_, so nothing was made although --out named dir_.
    EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"settings.json"});
  }
  // A settings file that does not exist is refused even with no --out given.
  const CliResult missing = Run({Address(), "scan", "--settings", (dir_ / "none.json").string()});
  EXPECT_EQ(missing.exitCode, EXIT_USAGE);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos);
  // Requests were never cleared in this test, so no run here, damaged or missing, contacted the
  // scanner: settings are read before the capabilities are fetched.
  EXPECT_TRUE(sim_->Requests().empty());
}

TEST_F(ScanCommand, ScannerErrorsAndLostPagesHaveTheirOwnExitCodes) {
  {
    SCOPED_TRACE("paper jam after two pages");
    sim::Scenario scenario = Pages(5);
    // After two pages the scanner reports an error, which the trace names as a paper jam.
    scenario.errorAfterPages = std::make_pair(2, 3);
    StartScanner(scenario);
    const CliResult result = Run({Address(), "scan", "--out", (dir_ / "jam").string(), "--json"});
    // A scanner error outranks the two saved pages in the exit code.
    EXPECT_EQ(result.exitCode, EXIT_SCANNER_ERROR);
    EXPECT_NE(result.err.find("the scanner stopped with an error: Paper jam"), std::string::npos) << result.err;
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["saved"], 2);
    // The first summary error is the same text as on standard error.
    EXPECT_EQ(summary["errors"][0], "the scanner stopped with an error: Paper jam");
    EXPECT_EQ(summary["exitCode"], EXIT_SCANNER_ERROR);
    ExpectSummaryMatchesDisk(summary, dir_ / "jam", ".jpg");
  }
  {
    SCOPED_TRACE("StartScan refused");
    sim::Scenario scenario = Pages(2);
    // StartScan is answered with HTTP 409.
    sim::Fault conflict;
    conflict.request = "StartScan";
    conflict.kind = "http-error";
    conflict.status = 409;
    scenario.faults = {conflict};
    StartScanner(scenario);
    const CliResult result = Run({Address(), "scan", "--out", (dir_ / "conflict").string()});
    EXPECT_EQ(result.exitCode, EXIT_SCANNER_ERROR);
    EXPECT_NE(result.err.find("the scanner refused the start of the scan (StartScan) (HTTP 409)"), std::string::npos)
        << result.err;
    // Even when the scan is refused, the session it had begun is ended.
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
  }
  {
    SCOPED_TRACE("page 2 cannot be fetched, on either try of either pass");
    sim::Scenario scenario = Pages(3);
    // The trace reads this as image 2 failing on both tries of both passes, so it never arrives;
    // compare the endings table, where two failures of image 2 still end in a save.
    scenario.imageFailures = {{2, 4}};
    StartScanner(scenario);
    const CliResult result = Run({Address(), "scan", "--out", (dir_ / "lost").string(), "--json"});
    // One lost page gives its own exit code although nothing went wrong with the scanner itself.
    EXPECT_EQ(result.exitCode, EXIT_PAGES_NOT_SAVED);
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["scanned"], 3);
    EXPECT_EQ(summary["saved"], 2);
    EXPECT_EQ(summary["notSaved"], 1);
    // The lost page stays in the list at its place, index 1 for page 2, with null path, bytes and
    // metadata and the reason from the failed request.
    EXPECT_EQ(summary["pages"][1], Json::parse(R"page({"number": 2, "saved": false, "path": null, "bytes": null,
        "metadata": null, "reason": "the scanner refused its image request (HTTP 500)"})page"));
    EXPECT_NE(result.err.find("1 of 3 pages scanned were not saved"), std::string::npos) << result.err;
    ExpectSummaryMatchesDisk(summary, dir_ / "lost", ".jpg");
  }
}

TEST_F(ScanCommand, EveryFailureIsOneDocumentAndNothingIsMadeBeforeTheChecksPass) {
  sim::Scenario scenario = Pages(1);
  StartScanner(scenario);
  WriteFile(dir_ / "file", "not a folder");
  const fs::path fresh = dir_ / "fresh";
  // Each case gives arguments, the expected exit code, the "command" member, a part of the first
  // error and the requests it should send.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    // Json() is null: with an unknown option the command is not named in the document.
    Json command;
    std::string error;  // a part of the first error
    std::vector<std::string> sent;
  } cases[] = {
      {{"scan", "--json"}, EXIT_USAGE, "scan", "ADDRESS is missing", {}},
      {{Address(), "scan", "--bogus", "--json"}, EXIT_USAGE, Json(), "--bogus", {}},
      {{Address(), "scan", "--out", fresh.string(), "--set", "DPI=250", "--json"}, EXIT_USAGE, "scan",
       "allowed: 100, 150", {"GetCapabilities"}},
      {{Address(), "scan", "--out", fresh.string(), "--settings", (dir_ / "none.json").string(), "--json"},
       EXIT_USAGE, "scan", "no such file", {}},
      {{Address(), "scan", "--out", (dir_ / "file" / "pages").string(), "--json"}, EXIT_USAGE, "scan",
       "cannot make the folder", {"GetCapabilities"}},
      {{Address(), "scan", "--out", (dir_ / "file").string(), "--json"}, EXIT_USAGE, "scan", "is not a folder",
       {"GetCapabilities"}},
  };
  for (const auto& c : cases) {
    // Cleared so each case's Operations lists only its own requests.
    sim_->ClearRequests();
    const CliResult result = Run(c.args);
    SCOPED_TRACE(result.out);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Even on failure standard output is one JSON document that parses whole.
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["exitCode"], c.exitCode);
    EXPECT_EQ(document["command"], c.command);
    ASSERT_FALSE(document["errors"].empty());
    EXPECT_NE(document["errors"][0].get<std::string>().find(c.error), std::string::npos);
    // Cases that need the scanner's values (a DPI value, the output folder) fetch capabilities
    // first; a missing address, an unknown option or a missing settings file sends nothing.
    EXPECT_EQ(Operations(), c.sent);
  }
  // fresh is named by two cases, yet neither made it.
  EXPECT_FALSE(fs::exists(fresh)) << "a usage error leaves no folder behind";
}

TEST_F(ScanCommand, SettingsComeFromStandardInputOrAnyReadableStream) {
  StartScanner(Pages(1));
  const std::string settings = R"({"Configuration": {"ColorMode": "Gray", "DPI": 300}})";
  // "-" reads the settings from standard input; --dry-run keeps the job from beginning a session.
  const CliResult fromInput =
      Run({Address(), "scan", "--settings", "-", "--dry-run", "--json"}, {.standardInput = settings});
  ASSERT_EQ(fromInput.exitCode, EXIT_ALL_SAVED) << fromInput.err;
  EXPECT_EQ(Json::parse(fromInput.out)["configuration"]["ColorMode"], "Gray");

  int fds[2];
  // The short settings text fits in the pipe's buffer, so the write returns before anything reads
  // it.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::write(fds[1], settings.data(), settings.size()), static_cast<ssize_t>(settings.size()));
  ::close(fds[1]);
  const CliResult fromPipe =
      Run({Address(), "scan", "--settings", "/dev/fd/" + std::to_string(fds[0]), "--dry-run", "--json"});
  ::close(fds[0]);
  ASSERT_EQ(fromPipe.exitCode, EXIT_ALL_SAVED) << fromPipe.err;
  EXPECT_EQ(Json::parse(fromPipe.out)["configuration"]["DPI"], 300);
}

TEST_F(ScanCommand, ASettingTakesAValueAnyOfItsDefinitionsAllowsAndADryRunSendsNothingElse) {
  StartScanner(Pages(1));
  // Three values given with --set, reused below for the real job.
  const std::vector<std::string> sets = {"--set", "BinarizationContrast=-20", "--set", "CroppingMode=Fixed",
                                         "--set", "CroppingImage=EntireImage"};
  std::vector<std::string> args = {Address(), "scan", "--out", (dir_ / "pages").string(), "--dry-run"};
  args.insert(args.end(), sets.begin(), sets.end());
  const CliResult text = Run(args);
  ASSERT_EQ(text.exitCode, EXIT_ALL_SAVED) << text.err;
  // Exactly the body the configuration request would carry, on one line.
  const Json body = Json::parse(text.out);
  // The text dry run prints exactly the body the configuration request would carry, on one line
  // ending in a newline.
  EXPECT_EQ(text.out, scanner_api::CapformConfigurationText(body) + "\n");
  EXPECT_EQ(body["Configuration"]["BinarizationContrast"], -20);
  EXPECT_EQ(body["Configuration"]["CroppingMode"], "Fixed");
  EXPECT_EQ(body["Configuration"]["CroppingImage"], "EntireImage");

  // Same arguments with --json, to get the dry run as a document.
  args.push_back("--json");
  const Json document = Json::parse(Run(args).out);
  EXPECT_EQ(document["dryRun"], true);
  // The document's configuration is the same object the text dry run printed.
  EXPECT_EQ(document["configuration"], body["Configuration"]);
  EXPECT_EQ(document["pages"], Json::array());
  EXPECT_EQ(document["session"], "none");
  // Two dry runs, one GetCapabilities each, and no session or configuration request.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"GetCapabilities", "GetCapabilities"}));
  // A dry run does not make its output folder.
  EXPECT_FALSE(fs::exists(dir_ / "pages"));

  // The scanner takes the same values in a real job.
  const CliResult job = Run({Address(), "scan", "--out", (dir_ / "job").string(), sets[0], sets[1], sets[2], sets[3],
                             sets[4], sets[5]});
  ASSERT_EQ(job.exitCode, EXIT_ALL_SAVED) << job.err;
  EXPECT_EQ(sim_->LastConfiguration()["CroppingImage"], "EntireImage");
  EXPECT_EQ(sim_->LastConfiguration()["BinarizationContrast"], -20);
}

TEST_F(ScanCommand, TheTimeLimitStopsAScanThatNeverEndsAndStillSavesEveryPage) {
  // The page interval is raised to 100 ms, so the 0.6 s limit lets only a handful of pages through
  // before it stops the scan.
  sim::Scenario scenario = Pages(100000);  // a feeder that never runs dry
  scenario.interval = std::chrono::milliseconds(100);
  StartScanner(scenario);
  const CliResult result = Run({Address(), "scan", "--out", dir_.string(), "--timeout", "0.6", "--json"});
  // A reached time limit has its own exit code, and is not reported as an error in the summary.
  EXPECT_EQ(result.exitCode, EXIT_TIMED_OUT) << result.err;
  const Json summary = Json::parse(result.out);
  EXPECT_EQ(summary["stopped"], "timeout");
  EXPECT_EQ(summary["errors"], Json::array());
  EXPECT_GT(summary["saved"].get<long long>(), 0);
  // The limit sends exactly one StopScan.
  EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
  EXPECT_NE(result.err.find("the time limit (--timeout) was reached"), std::string::npos) << result.err;
  // Pages scanned before the scanner stopped are still saved and deleted, and the session is
  // ended.
  ExpectEveryScannedPageSaved(summary);
  ExpectSummaryMatchesDisk(summary, dir_, ".jpg");
}

TEST_F(ScanCommand, MaxPagesStopsTheScanOnceThatManyAreSaved) {
  sim::Scenario scenario = Pages(40);
  // 40 pages, 60 ms apart, so the scan would run well past two pages if not stopped.
  scenario.interval = std::chrono::milliseconds(60);
  StartScanner(scenario);
  const CliResult result = Run({Address(), "scan", "--out", dir_.string(), "--max-pages", "2", "--json"});
  EXPECT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  const Json summary = Json::parse(result.out);
  EXPECT_EQ(summary["stopped"], "max-pages");
  // At least two: pages scanned between the stop and the scanner stopping are saved too, as the
  // ledger check below requires.
  EXPECT_GE(summary["saved"].get<long long>(), 2);
  // The scanner stopped before its feeder ran dry.
  EXPECT_LT(sim_->ScannedPageTotal(), 40);
  EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
  ExpectEveryScannedPageSaved(summary);
}

TEST_F(ScanCommand, WaitQueuesBehindAnotherSessionAndGivesUpWhenItRunsOut) {
  StartScanner(Pages(2));
  // A second client holds a session so the job finds the scanner busy.
  scanner_api::TrevalonScannerWebApi other(Address(), "Someone else");
  ASSERT_TRUE(other.BeginSession().success);
  // The other session ends once this job has found the scanner busy twice.
  const auto endTheOther = [&](StopRequests&) {
    // Bounded to 20 s so a run that never polls cannot hang the callback.
    if (WaitUntil([&] { return sim_->RequestsFor("GetScannerInfo").size() >= 2; }, std::chrono::seconds(20))) {
      other.EndSession();
    }
  };
  const CliResult queued = Run({Address(), "scan", "--out", dir_.string(), "--wait", "20", "--json"},
                               {.during = endTheOther});
  EXPECT_EQ(queued.exitCode, EXIT_ALL_SAVED) << queued.err;
  EXPECT_NE(queued.err.find("the scanner is busy (In Session); waiting"), std::string::npos) << queued.err;
  const auto operations = Operations();
  // The first EndSession is the other client's; the job's own session must begin after it, and
  // only the other's before it.
  const auto firstEnd = std::find(operations.begin(), operations.end(), "EndSession");
  ASSERT_NE(firstEnd, operations.end());
  EXPECT_EQ(std::count(operations.begin(), firstEnd, "BeginSession"), 1) << "only the other session began before";
  EXPECT_EQ(std::count(firstEnd, operations.end(), "BeginSession"), 1);
  EXPECT_EQ(Json::parse(queued.out)["saved"], 2);

  // Busy for longer than the wait: nothing begins, and the scan's time limit ends a wait too.
  ASSERT_TRUE(other.BeginSession().success);
  sim_->ClearRequests();
  const CliResult busy = Run({Address(), "scan", "--out", dir_.string(), "--wait", "0.2", "--json"});
  // A 0.2 s wait that runs out gives its own exit code.
  EXPECT_EQ(busy.exitCode, EXIT_STILL_BUSY);
  EXPECT_NE(busy.err.find("the scanner was still busy (In Session) when --wait ran out"), std::string::npos);
  // A long wait with a short time limit: the time limit ends the wait.
  const CliResult late = Run({Address(), "scan", "--out", dir_.string(), "--wait", "30", "--timeout", "0.2", "--json"});
  EXPECT_EQ(late.exitCode, EXIT_TIMED_OUT);
  EXPECT_EQ(Json::parse(late.out)["stopped"], "timeout");
  // Since requests were cleared, neither of the last two runs began a session.
  EXPECT_TRUE(sim_->RequestsFor("BeginSession").empty());
  other.EndSession();
}

TEST_F(ScanCommand, PdfAndMetadataJoinThePages) {
  StartScanner(Pages(3));
  const fs::path folder = dir_ / "pdf";
  const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--pdf", "--metadata", "--json"});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  const Json summary = Json::parse(result.out);
  ExpectSummaryMatchesDisk(summary, folder, ".jpg");
  for (const Json& page : summary["pages"]) {
    ASSERT_TRUE(page["metadata"].is_string());
    const Json metadata = Json::parse(ReadFile(page["metadata"].get<std::string>()));
    // Each metadata file names its page's number and byte count as the summary has them.
    EXPECT_EQ(metadata["ImageNumber"], page["number"]);
    EXPECT_EQ(metadata["ImageBytes"], page["bytes"]);
  }
  ASSERT_TRUE(summary["pdf"]["written"].get<bool>());
  EXPECT_TRUE(summary["pdf"]["asked"].get<bool>());
  const std::string pdfPath = summary["pdf"]["path"];
  const std::string firstPage = fs::path(summary["pages"][0]["path"].get<std::string>()).filename().string();
  // image-<stamp>-1.jpg gives image-<stamp>.pdf
  EXPECT_EQ(fs::path(pdfPath).filename().string(), firstPage.substr(0, firstPage.size() - 6) + ".pdf");
  QPDF pdf;
  pdf.processFile(pdfPath.c_str());
  // qpdf opens the written PDF and must find one page per saved image.
  EXPECT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), 3u);
  EXPECT_EQ(summary["pdf"]["pages"], 3);
}

// Each PDF whole (qpdf --check) and made of its own run's pages, in order.
void ExpectPdfOfThePages(const Json& summary) {
  const std::string pdfPath = summary["pdf"]["path"];
  // An empty string means qpdf's check reported no problems.
  EXPECT_EQ(job_pdf_test::QpdfCheckProblems(pdfPath), "") << pdfPath;
  job_pdf_test::WrittenPdf written(pdfPath);
  // ASSERT keeps the per-page loop below within the PDF's page count.
  ASSERT_EQ(written.PageCount(), summary["pages"].size()) << pdfPath;
  EXPECT_EQ(summary["pdf"]["pages"], summary["pages"].size());
  // Page i of the PDF must show the file of summary page i, so the order is kept.
  for (std::size_t i = 0; i < summary["pages"].size(); ++i)
    EXPECT_EQ(job_pdf_test::PageShowsFile(written, i, summary["pages"][i]["path"].get<std::string>()), "") << pdfPath;
}

// A PDF already under the job's PDF name is never replaced: a later run into the same folder
// takes the next free name, as its pages do, and says which.
TEST_F(ScanCommand, ASecondRunIntoTheFolderKeepsTheFirstPdf) {
  StartScanner(Pages(2));
  const fs::path folder = dir_ / "pdf";
  // --name "doc-%d": pages are doc-1, doc-2 and so on, and the PDF of the first run is doc.pdf.
  const std::vector<std::string> line = {Address(), "scan", "--out", folder.string(), "--name", "doc-%d", "--pdf"};
  std::vector<std::string> withJson = line;
  withJson.push_back("--json");
  const CliResult first = Run(withJson);
  ASSERT_EQ(first.exitCode, EXIT_ALL_SAVED) << first.err;
  const Json firstSummary = Json::parse(first.out);
  EXPECT_EQ(firstSummary["pdf"]["path"], (folder / "doc.pdf").string());
  // The first PDF's bytes, compared after the later runs to show it was not touched.
  const std::string firstPdf = ReadFile(folder / "doc.pdf");

  const CliResult second = Run(withJson);
  ASSERT_EQ(second.exitCode, EXIT_ALL_SAVED) << second.err;
  const Json secondSummary = Json::parse(second.out);
  // The taken name gets "-2": doc.pdf becomes doc-2.pdf and page doc-1.jpg becomes doc-1-2.jpg.
  EXPECT_EQ(secondSummary["pdf"]["path"], (folder / "doc-2.pdf").string());
  EXPECT_EQ(secondSummary["pages"][0]["path"], (folder / "doc-1-2.jpg").string());
  EXPECT_EQ(ReadFile(folder / "doc.pdf"), firstPdf);
  ExpectPdfOfThePages(firstSummary);
  ExpectPdfOfThePages(secondSummary);

  // Without --json the text output names the PDF it chose, doc-3.pdf, and its page count.
  const CliResult third = Run(line);
  ASSERT_EQ(third.exitCode, EXIT_ALL_SAVED) << third.err;
  EXPECT_NE(third.out.find("PDF: " + (folder / "doc-3.pdf").string() + " (2 pages)\n"), std::string::npos)
      << third.out;
  EXPECT_EQ(ReadFile(folder / "doc.pdf"), firstPdf);
}

// Two runs at once into one folder, from two scanners, both wanting doc.pdf: each writes its own
// part file, and the later commit takes the next free name; both PDFs are whole, each of its
// own pages.
TEST_F(ScanCommand, TwoRunsAtOnceIntoOneFolderEachGetAWholePdfOfTheirOwnPages) {
  StartScanner(Pages(2, "jpeg"));
  // A second simulator with 3 tiff pages, so the two runs' pages cannot be confused; a positive
  // value from Start counts as started.
  sim::ScannerSimulator other(Pages(3, "tiff"));
  ASSERT_GT(other.Start(), 0);
  const fs::path folder = dir_ / "pdf";
  // Both commands run at once into the same folder, each wanting doc.pdf.
  const auto results = RunTogether({
      {Address(), "scan", "--out", folder.string(), "--name", "doc-%d", "--pdf", "--json"},
      {other.Address(), "scan", "--out", folder.string(), "--name", "doc-%d", "--pdf", "--json"},
  });
  std::set<std::string> pdfs;
  for (std::size_t run = 0; run < results.size(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    ASSERT_EQ(results[run].exitCode, EXIT_ALL_SAVED) << results[run].err;
    const Json summary = Json::parse(results[run].out);
    ASSERT_TRUE(summary["pdf"]["written"].get<bool>());
    // Results keep the order of the argument lists: 2 pages from the first scanner, 3 from the
    // other.
    EXPECT_EQ(summary["pages"].size(), run == 0 ? 2u : 3u);
    ExpectPdfOfThePages(summary);
    pdfs.insert(fs::path(summary["pdf"]["path"].get<std::string>()).filename().string());
  }
  // Whichever run committed first, one PDF has the plain name and the other the next free one.
  EXPECT_EQ(pdfs, (std::set<std::string>{"doc.pdf", "doc-2.pdf"}));
  // No ".part" file is left once both runs have committed.
  for (const std::string& name : FileNames(folder)) EXPECT_FALSE(name.ends_with(".part")) << name;
}

// --ocr: the job's PDF is found by the words of its text pages, which go in byte for byte;
// the recognition's progress is drawn in place on standard error.
TEST_F(ScanCommand, OcrMakesThePdfSearchable) {
  sim::Scenario scenario = Pages(2);
  // Text content, so recognition has known words to find.
  scenario.content.kind = "text";
  StartScanner(scenario);
  const fs::path folder = dir_ / "ocr";
  const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--set", "DPI=100", "--ocr", "--json"},
                               {.errIsTerminal = true});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  const Json summary = Json::parse(result.out);
  ExpectSummaryMatchesDisk(summary, folder, ".jpg");
  const Json& pdf = summary["pdf"];
  EXPECT_TRUE(pdf["asked"].get<bool>());
  ASSERT_TRUE(pdf["written"].get<bool>());
  // The language recorded is "eng".
  EXPECT_EQ(pdf["ocr"], "eng");
  EXPECT_TRUE(pdf["searchable"].get<bool>());
  EXPECT_EQ(pdf["unrecognised"], Json::array());
  const std::string pdfPath = pdf["path"];
  const std::string text = job_pdf_test::PdfText(pdfPath);
  // Every known line of pages 1 and 2 must be found in the PDF's text.
  for (long page : {1L, 2L})
    for (const std::string& line : sim::KnownTextLines(page)) EXPECT_NE(text.find(line), std::string::npos) << line;
  job_pdf_test::WrittenPdf written(pdfPath);
  ASSERT_EQ(written.PageCount(), 2u);
  // The searchable PDF still shows the saved image files, page by page.
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(job_pdf_test::PageShowsFile(written, i, summary["pages"][i]["path"].get<std::string>()), "");
  EXPECT_NE(result.err.find("\rRecognising text: page 2 of 2..."), std::string::npos) << result.err;
}

// Ctrl+C while the pages are recognised (large ones, so it is still under way): the PDF stays
// as it was written, without text, and the run ends as one stopped by the signal.
TEST_F(ScanCommand, AStopDuringRecognitionKeepsThePdfWithoutText) {
  sim::Scenario scenario = Pages(3);
  scenario.content.kind = "text";
  StartScanner(scenario);
  const fs::path folder = dir_ / "ocr";
  // Waits up to 60 s for any .pdf to appear in the folder, then sends SIGINT, which lands while
  // recognition is under way.
  const auto stopOnceThePdfIsThere = [&folder](StopRequests& stops) {
    const auto pdfWritten = [&folder] {
      for (const std::string& name : FileNames(folder))
        if (name.ends_with(".pdf")) return true;
      return false;
    };
    if (WaitUntil(pdfWritten, std::chrono::seconds(60))) stops.Request(SIGINT);
  };
  const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--set", "DPI=300", "--ocr", "--json"},
                               {.during = stopOnceThePdfIsThere});
  // A stop by signal exits with the signal base plus the signal number.
  EXPECT_EQ(result.exitCode, EXIT_SIGNAL_BASE + SIGINT) << result.err;
  EXPECT_NE(result.err.find("stopped: the PDF keeps its pages without text"), std::string::npos) << result.err;
  const Json summary = Json::parse(result.out);
  // The pages are still all on disk and deleted from the scanner; only the text is given up.
  ExpectSummaryMatchesDisk(summary, folder, ".jpg");
  ExpectEveryScannedPageSaved(summary);
  EXPECT_EQ(summary["stopped"], "SIGINT");
  EXPECT_EQ(summary["errors"], Json::array());
  ASSERT_TRUE(summary["pdf"]["written"].get<bool>());
  EXPECT_FALSE(summary["pdf"]["searchable"].get<bool>());
  const std::string pdfPath = summary["pdf"]["path"];
  EXPECT_EQ(job_pdf_test::WrittenPdf(pdfPath).PageCount(), 3u);
  // The last known line of page 1 is absent, so no recognised text went in.
  EXPECT_EQ(job_pdf_test::PdfText(pdfPath).find(sim::KnownTextLines(1).back()), std::string::npos);
}

TEST_F(ScanCommand, AStopBeforeTheJobStartsOpensNoSession) {
  StartScanner(Pages(2));
  // stopSignal asks for the stop before the job starts.
  const CliResult result = Run({Address(), "scan", "--out", (dir_ / "pages").string(), "--json"},
                               {.stopSignal = SIGINT});
  EXPECT_EQ(result.exitCode, EXIT_SIGNAL_BASE + SIGINT);
  EXPECT_NE(result.err.find("stopped before the scan started"), std::string::npos) << result.err;
  // Only the capabilities were fetched; no session began.
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetCapabilities"});
  const Json summary = Json::parse(result.out);
  EXPECT_EQ(summary["stopped"], "SIGINT");
  EXPECT_EQ(summary["session"], "none");
  // The output folder is never made.
  EXPECT_FALSE(fs::exists(dir_ / "pages")) << "nothing is made for a scan that never starts";
}

TEST_F(ScanCommand, TheEnginesThreadsOutliveTheCommandAfterASecondStopAndReachNothingItFreed) {
  sim::Scenario scenario = Pages(40);
  sim::Fault slow;  // downloads still under way when the command returns
  slow.request = "GetImage";
  slow.kind = "delay";
  // Each GetImage waits 700 ms, so downloads outlast the command after the second stop.
  slow.delayMs = 700;
  scenario.faults = {slow};
  StartScanner(scenario);
  // First SIGINT once a download has begun; second once the first stop has led to a StopScan.
  const auto twoStops = [this](StopRequests& stops) {
    if (WaitUntil([this] { return !sim_->RequestsFor("GetImage").empty(); }, std::chrono::seconds(20))) {
      stops.Request(SIGINT);
    }
    if (WaitUntil([this] { return !sim_->RequestsFor("StopScan").empty(); }, std::chrono::seconds(20))) {
      stops.Request(SIGINT);
    }
  };
  const CliResult result = Run({Address(), "scan", "--out", dir_.string()}, {.during = twoStops});
  // The command has returned (its event collector, display and streams are gone) while page
  // requests were still under way; the fixture then waits for the engine's threads, whose log
  // blocks and saved pages must reach only what still lives (AddressSanitizer watches).
  EXPECT_EQ(result.exitCode, EXIT_PAGES_NOT_SAVED) << result.err;
  EXPECT_NE(result.err.find("ending the session at once"), std::string::npos) << result.err;
  // Waits for the engine's threads to finish; true means they did within 30 s.
  EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  EXPECT_EQ(sim_->OpenSessionCount(), 0);
  // Searching back from the second-to-last character skips the trailing newline, so this takes the
  // final line; in "page 2 saved\nSaved 2 ...\n" it is "Saved 2 ...\n".
  const auto lastLine = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
  // A page line printed after the summary would make the last line something else.
  EXPECT_EQ(lastLine.rfind("Saved ", 0), 0u) << "no page line after the summary:\n" << result.out;
}

TEST_F(ScanCommand, OnATerminalTheProgressIsOneLineRedrawnInPlaceOnStandardError) {
  StartScanner(Pages(4));
  const CliResult result = Run({Address(), "scan", "--out", dir_.string()}, {.errIsTerminal = true});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  // The progress line is redrawn with a leading carriage return and ends showing all four pages.
  EXPECT_NE(result.err.find("\rScanned 4, saved 4, "), std::string::npos) << result.err;
  // Standard output keeps the page lines and the summary, free of terminal controls.
  EXPECT_NE(result.out.find("page 1 saved"), std::string::npos);
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
  // Neither a carriage return nor an escape character reaches standard output.
  EXPECT_EQ(result.out.find('\033'), std::string::npos);
  // Takes the final line as above; it must be the summary.
  const auto lastLine = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("Saved 4 pages to ", 0), 0u) << lastLine;
}


// The endings of a job as the command line tells them: exit 0 only when every scanned page is
// on disk, the pages listed with why one is missing, and the session ended.
TEST_F(ScanCommand, EndingsTable) {
  // Builds a GetStatus fault that changes one member of the status; form says how, and value is
  // used with "value".
  const auto statusMember = [](const std::string& member, const std::string& form, const Json& value = nullptr) {
    sim::Fault f;
    f.request = "GetStatus";
    f.kind = "status-member";
    f.member = member;
    f.form = form;
    f.json = value;
    return f;
  };
  // Builds a fault on any request; call and times default to 0 and 1.
  const auto fault = [](const std::string& request, const std::string& kind, int call = 0, int times = 1) {
    sim::Fault f;
    f.request = request;
    f.kind = kind;
    f.call = call;
    f.times = times;
    return f;
  };
  const struct {
    const char* what;
    std::function<void(sim::Scenario&)> setUp;
    bool stopAfterTwoPages;
    int exitCode;
    long long saved;      // -1: whatever the scanner scanned
    std::string error;    // part of the first error; "" for none
  } cases[] = {
      {"mistyped count", [&](sim::Scenario& s) { s.faults = {statusMember("NumImagesScanned", "text")}; }, false,
       EXIT_SCANNER_ERROR, 0, "the scanner's status could not be read"},
      {"missing count", [&](sim::Scenario& s) { s.faults = {statusMember("NumImagesScanned", "missing")}; }, false,
       EXIT_SCANNER_ERROR, 0, "the scanner's status could not be read"},
      {"huge count",
       [&](sim::Scenario& s) { s.faults = {statusMember("NumImagesScanned", "value", 4294967295LL)}; }, false,
       EXIT_SCANNER_ERROR, 0, "the scanner's status could not be read"},
      {"StopScan lost once",
       [&](sim::Scenario& s) {
         // 200 pages at 30 ms, so the scan is still running when the stop is sent after two pages.
         s.pages = 200;
         s.interval = std::chrono::milliseconds(30);
         // The first StopScan is dropped; the run still ends as stopped by the signal.
         s.faults = {fault("StopScan", "drop", 1)};
       },
       true, EXIT_SIGNAL_BASE + SIGINT, -1, ""},
      {"StopScan ignored past the limit",
       [&](sim::Scenario& s) {
         s.pages = 300;
         s.interval = std::chrono::milliseconds(30);
         // The scanner ignores StopScan, so the run ends with the error that it did not stop.
         s.ignoreStopScan = true;
       },
       true, EXIT_SCANNER_ERROR, -1, "the scanner did not stop scanning when asked"},
      {"scanner gone after Done Scanning",
       [&](sim::Scenario& s) {
         s.pages = 5;
         // GetStatus, GetImage and EndSession dropped, so the five pages are never fetched and the
         // scanner stops answering.
         s.faults = {fault("GetStatus", "drop", 2, 1000), fault("GetImage", "drop"), fault("EndSession", "drop")};
       },
       false, EXIT_NO_ANSWER, 0, "5 of 5 pages scanned were not saved"},
      {"unknown state", [&](sim::Scenario& s) { s.faults = {statusMember("State", "value", "Warming Up")}; }, false,
       EXIT_SCANNER_ERROR, 3, "the scanner reported a state this program does not know"},
      {"a page that fails twice then answers", [&](sim::Scenario& s) { s.imageFailures = {{2, 2}}; }, false,
       EXIT_ALL_SAVED, 3, ""},
  };
  // Numbers each case's folder, ending-1, ending-2 and so on, so no case sees another's files.
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario = Pages(3);
    scenario.interval = std::chrono::milliseconds(0);  // "Done Scanning" at the first poll unless a case says
    c.setUp(scenario);
    StartScanner(scenario);
    // The stop drain limit is set for each case before its run starts.
    stopDrainLimit_ = std::chrono::milliseconds(400);
    const fs::path out = dir_ / ("ending-" + std::to_string(++run));
    RunExtras extras;
    if (c.stopAfterTwoPages) {
      // SIGINT is sent once the simulator has scanned two pages, bounded to 20 s.
      extras.during = [this](StopRequests& stops) {
        if (WaitUntil([this] { return sim_->ScannedPageTotal() >= 2; }, std::chrono::seconds(20))) {
          stops.Request(SIGINT);
        }
      };
    }
    const CliResult result = Run({Address(), "scan", "--out", out.string(), "--json"}, extras);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // Document parses the run's standard output as the summary.
    const Json summary = Document(result.out);
    // -1 means the expected saved count is the number of pages the scanner actually scanned.
    const long long saved = c.saved >= 0 ? c.saved : static_cast<long long>(sim_->ScannedPageTotal());
    EXPECT_EQ(summary["exitCode"], c.exitCode);
    // The case whose scanner ignores StopScan has no fixed saved count.
    if (c.what != std::string("StopScan ignored past the limit")) {
      EXPECT_EQ(summary["saved"], saved);
    }
    // Beside the pages, the session note stays exactly while the session could not be ended.
    const auto notes = session_notes::FindNotes(out.string());
    // Files on disk minus session notes are the saved pages: 4 files with 1 note mean 3 saved.
    EXPECT_EQ(static_cast<long long>(FileNames(out).size() - notes.size()), summary["saved"].get<long long>());
    // One note exactly when the summary reports the session still open, none otherwise.
    EXPECT_EQ(notes.size(), summary["session"] == "open" ? 1u : 0u);
    // A page missing never goes with exit 0, and is listed with its reason.
    if (summary["notSaved"].get<long long>() != 0) {
      // A page not saved rules out exit 0.
      EXPECT_NE(result.exitCode, EXIT_ALL_SAVED);
    }
    for (const Json& page : summary["pages"]) {
      if (!page["saved"].get<bool>()) {
        // Each unsaved page carries its reason as text.
        EXPECT_TRUE(page["reason"].is_string()) << page.dump();
      }
    }
    // No expected error means the summary's errors list must be empty.
    if (c.error.empty()) {
      EXPECT_TRUE(summary["errors"].empty()) << summary["errors"].dump();
    } else {
      ASSERT_FALSE(summary["errors"].empty());
      EXPECT_NE(summary["errors"][0].get<std::string>().find(c.error), std::string::npos) << summary["errors"].dump();
      // The error also appears on standard error.
      EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Drops this case's simulator before the next case starts its own.
    sim_.reset();
  }
}

}  // namespace
}  // namespace trevalon_scan_test
