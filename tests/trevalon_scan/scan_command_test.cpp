// Whole scan jobs in-process against the simulator.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <signal.h>

#include <set>

#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

sim::Scenario Pages(int pages, const std::string& format = "jpeg") {
  sim::Scenario scenario;
  scenario.pages = pages;
  scenario.interval = std::chrono::milliseconds(30);
  scenario.format = format;
  return scenario;
}

class ScanCommand : public CliTest {
 protected:
  // The summary's files are the files on disk, byte for byte what the scanner served, and
  // nothing else is in the folder (no partial file either).
  void ExpectSummaryMatchesDisk(const Json& summary, const fs::path& folder, const std::string& extension) {
    std::set<std::string> listed;
    std::set<long long> numbers;
    for (const Json& file : summary["files"]) {
      const fs::path path = file["path"].get<std::string>();
      listed.insert(path.filename().string());
      numbers.insert(file["page"].get<long long>());
      EXPECT_EQ(path.extension(), extension);
      EXPECT_EQ(path.parent_path(), folder);
      ASSERT_TRUE(fs::is_regular_file(path)) << path;
      EXPECT_EQ(fs::file_size(path), file["bytes"].get<std::uintmax_t>());
      EXPECT_EQ(ReadFile(path), sim_->ImageBytes(file["page"].get<long>())) << path;
      if (!file["metadata"].is_null()) listed.insert(fs::path(file["metadata"].get<std::string>()).filename().string());
      if (summary["pdf"].is_object()) listed.insert(fs::path(summary["pdf"]["path"].get<std::string>()).filename().string());
    }
    const auto onDisk = FileNames(folder);
    EXPECT_EQ(std::set<std::string>(onDisk.begin(), onDisk.end()), listed);
    EXPECT_EQ(static_cast<long long>(numbers.size()), summary["pages"]["saved"].get<long long>());
  }
};

TEST_F(ScanCommand, EachImageFormatIsSavedDeletedAndSummedUpInJson) {
  for (const auto& [format, extension] : std::vector<std::pair<std::string, std::string>>{
           {"jpeg", ".jpg"}, {"tiff", ".tif"}, {"pdf", ".pdf"}}) {
    SCOPED_TRACE(format);
    StartScanner(Pages(3, format));
    const fs::path folder = dir_ / format;
    const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--json"});
    ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
    EXPECT_EQ(result.err, "");
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["pages"], Json::parse(R"({"scanned": 3, "saved": 3, "notSaved": 0})"));
    EXPECT_EQ(summary["files"].size(), 3u);
    EXPECT_EQ(summary["session"], "ended");
    EXPECT_EQ(summary["errors"], Json::array());
    EXPECT_EQ(summary["exitCode"], 0);
    ExpectSummaryMatchesDisk(summary, folder, extension);
    EXPECT_TRUE(sim_->StoredImageNumbers().empty());
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
  }
}

TEST_F(ScanCommand, SetValuesAreSentAndEachSavedPageIsALineWhenNotOnATerminal) {
  StartScanner(Pages(3));
  const CliResult result = Run({Address(), "scan", "--out", dir_.string(), "--set", "DPI=300", "--set",
                                "ColorMode=Gray", "--set", "ColorBrightness=-7"});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  const Json configuration = sim_->LastConfiguration();
  EXPECT_EQ(configuration["DPI"], 300);
  EXPECT_EQ(configuration["ColorMode"], "Gray");
  EXPECT_EQ(configuration["ColorBrightness"], -7);
  // The engine sends Capform's configuration: the scanner's defaults, then the user's values.
  const auto sent = sim_->RequestsFor("SetConfiguration");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.rfind("{\"Configuration\": {\"ScanSource\": \"DocumentFeeder\"", 0), 0u) << sent[0].body;

  std::istringstream lines(result.out);
  std::string line;
  std::set<std::string> pageLines;
  std::vector<std::string> other;
  while (std::getline(lines, line)) {
    if (line.rfind("page ", 0) == 0) {
      pageLines.insert(line.substr(0, 7));
    } else {
      other.push_back(line);
    }
  }
  EXPECT_EQ(pageLines, (std::set<std::string>{"page 1 ", "page 2 ", "page 3 "}));
  ASSERT_EQ(other.size(), 1u) << result.out;
  EXPECT_EQ(other[0].rfind("Saved 3 pages to ", 0), 0u) << other[0];
  EXPECT_NE(other[0].find("; session ended."), std::string::npos);
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
}

TEST_F(ScanCommand, AValueTheScannerDoesNotOfferIsAUsageErrorBeforeAnySession) {
  StartScanner(Pages(2));
  const struct {
    std::string pair, said;
  } cases[] = {
      {"Resolution=300", "the scanner has no setting \"Resolution\"; it offers: ScanSource, ScanSide"},
      {"DPI=250", "the scanner does not offer DPI=250; allowed: 100, 150, 200, 240, 300, 400, 600"},
      {"ColorMode=grey", "allowed: Color, Gray, BW, Color_BW"},
      {"ColorBrightness=51", "allowed: a whole number from -50 to 50"},
      {"MaxDocumentLength=long", "allowed: a whole number from 50 to 863"},
  };
  for (const auto& c : cases) {
    sim_->ClearRequests();
    const CliResult result = Run({Address(), "scan", "--out", dir_.string(), "--set", "DPI=300", "--set", c.pair});
    EXPECT_EQ(result.exitCode, EXIT_USAGE) << c.pair;
    EXPECT_EQ(result.err.rfind("trevalon-scan: --set " + c.pair + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(Operations(), std::vector<std::string>{"GetCapabilities"}) << c.pair;
  }
  EXPECT_TRUE(FileNames(dir_).empty());
}

TEST_F(ScanCommand, ASettingsFileIsReplayedAndOnlyWhatTheScannerStillOffersIsKept) {
  StartScanner(Pages(2));
  const fs::path settings = dir_ / "settings.json";
  const std::string text = "{\"ScannerAddress\": \"" + Address() +
                           "\", \"SaveImageMetadata\": false, \"ManualMode\": false, \"Configuration\": "
                           "{\"ColorMode\": \"Gray\", \"DPI\": 250, \"JpegQuality\": \"Best\"}}";
  WriteFile(settings, text);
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

TEST_F(ScanCommand, ADamagedSettingsFileIsAUsageErrorAndIsLeftAsItWas) {
  StartScanner(Pages(1));
  const struct {
    std::string text, said;
  } cases[] = {
      {"{\"ScannerAddress\": \"x\", ", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {"", "not a JSON object"},
      {"{\"Configuration\": \"Gray\"}", "its member \"Configuration\" is not an object"},
      {"{\"ScannerAddress\": 7, \"Configuration\": {}}", "its member \"ScannerAddress\" is not a text"},
  };
  const fs::path settings = dir_ / "settings.json";
  for (const auto& c : cases) {
    WriteFile(settings, c.text);
    const CliResult result = Run({Address(), "scan", "--settings", settings.string(), "--out", dir_.string()});
    EXPECT_EQ(result.exitCode, EXIT_USAGE) << c.text;
    EXPECT_NE(result.err.find("--settings " + settings.string() + ": " + c.said), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(settings), c.text);
    EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"settings.json"});
  }
  const CliResult missing = Run({Address(), "scan", "--settings", (dir_ / "none.json").string()});
  EXPECT_EQ(missing.exitCode, EXIT_USAGE);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos);
  EXPECT_TRUE(sim_->Requests().empty());
}

TEST_F(ScanCommand, ScannerErrorsAndLostPagesHaveTheirOwnExitCodes) {
  {
    SCOPED_TRACE("paper jam after two pages");
    sim::Scenario scenario = Pages(5);
    scenario.errorAfterPages = std::make_pair(2, 3);
    StartScanner(scenario);
    const CliResult result = Run({Address(), "scan", "--out", (dir_ / "jam").string(), "--json"});
    EXPECT_EQ(result.exitCode, EXIT_SCANNER_ERROR);
    EXPECT_NE(result.err.find("the scanner stopped with an error: Paper jam"), std::string::npos) << result.err;
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["pages"]["saved"], 2);
    EXPECT_EQ(summary["errors"][0], "the scanner stopped with an error: Paper jam");
    EXPECT_EQ(summary["exitCode"], EXIT_SCANNER_ERROR);
    ExpectSummaryMatchesDisk(summary, dir_ / "jam", ".jpg");
  }
  {
    SCOPED_TRACE("StartScan refused");
    sim::Scenario scenario = Pages(2);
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
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
  }
  {
    SCOPED_TRACE("page 2 cannot be fetched, on either try");
    sim::Scenario scenario = Pages(3);
    scenario.imageFailures = {{2, 2}};
    StartScanner(scenario);
    const CliResult result = Run({Address(), "scan", "--out", (dir_ / "lost").string(), "--json"});
    EXPECT_EQ(result.exitCode, EXIT_PAGES_NOT_SAVED);
    const Json summary = Json::parse(result.out);
    EXPECT_EQ(summary["pages"], Json::parse(R"({"scanned": 3, "saved": 2, "notSaved": 1})"));
    EXPECT_NE(result.err.find("1 of 3 pages scanned were not saved"), std::string::npos) << result.err;
    ExpectSummaryMatchesDisk(summary, dir_ / "lost", ".jpg");
  }
}

TEST_F(ScanCommand, PdfAndMetadataJoinThePages) {
  StartScanner(Pages(3));
  const fs::path folder = dir_ / "pdf";
  const CliResult result = Run({Address(), "scan", "--out", folder.string(), "--pdf", "--metadata", "--json"});
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  const Json summary = Json::parse(result.out);
  ExpectSummaryMatchesDisk(summary, folder, ".jpg");
  for (const Json& file : summary["files"]) {
    ASSERT_TRUE(file["metadata"].is_string());
    const Json metadata = Json::parse(ReadFile(file["metadata"].get<std::string>()));
    EXPECT_EQ(metadata["ImageNumber"], file["page"]);
    EXPECT_EQ(metadata["ImageBytes"], file["bytes"]);
  }
  ASSERT_TRUE(summary["pdf"].is_object());
  const std::string pdfPath = summary["pdf"]["path"];
  const std::string firstPage = fs::path(summary["files"][0]["path"].get<std::string>()).filename().string();
  // image-<stamp>-1.jpg gives image-<stamp>.pdf
  EXPECT_EQ(fs::path(pdfPath).filename().string(), firstPage.substr(0, firstPage.size() - 6) + ".pdf");
  QPDF pdf;
  pdf.processFile(pdfPath.c_str());
  EXPECT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), 3u);
  EXPECT_EQ(summary["pdf"]["pages"], 3);
}

TEST_F(ScanCommand, AStopBeforeTheJobStartsOpensNoSession) {
  StartScanner(Pages(2));
  const CliResult result = Run({Address(), "scan", "--out", dir_.string()}, false, SIGINT);
  EXPECT_EQ(result.exitCode, EXIT_SIGNAL_BASE + SIGINT);
  EXPECT_NE(result.err.find("stopped before the scan started"), std::string::npos) << result.err;
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetCapabilities"});
}

TEST_F(ScanCommand, OnATerminalTheProgressIsOneLineRedrawnInPlace) {
  StartScanner(Pages(4));
  const CliResult result = Run({Address(), "scan", "--out", dir_.string()}, true);
  ASSERT_EQ(result.exitCode, EXIT_ALL_SAVED) << result.err;
  EXPECT_NE(result.out.find("\rScanned 4, saved 4, "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("page 1 saved"), std::string::npos);
  const auto lastLine = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("Saved 4 pages to ", 0), 0u) << lastLine;
}

}  // namespace
}  // namespace trevalon_scan_test
