// status and options against the simulator, and a scanner that does not answer.
#include "scanner_api/capabilities.h"
#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

class Commands : public CliTest {};

TEST_F(Commands, StatusShowsTheScannerStatusAndMeters) {
  StartScanner();
  const CliResult human = Run({Address(), "status"});
  EXPECT_EQ(human.exitCode, EXIT_ALL_SAVED) << human.err;
  EXPECT_EQ(human.err, "");
  EXPECT_EQ(human.out.rfind("Scanner " + Address() + "\n", 0), 0u) << human.out;
  for (const char* line : {"  ScannerState:     Idle\n", "  ModelName:        Trevalon TS-410n\n", "Meters\n",
                           "  ScanJobs:                 0\n"}) {
    EXPECT_NE(human.out.find(line), std::string::npos) << line << "\n" << human.out;
  }

  const CliResult json = Run({Address(), "status", "--json"});
  ASSERT_EQ(json.exitCode, EXIT_ALL_SAVED) << json.err;
  const Json document = Json::parse(json.out);
  EXPECT_EQ(document["address"], Address());
  EXPECT_EQ(document["status"]["Status"]["ScannerState"], "Idle");
  EXPECT_TRUE(document["meters"]["Meters"].contains("TotalPagesScanned"));
  EXPECT_EQ(Operations(), (std::vector<std::string>{"GetScannerInfo", "GetMeters", "GetScannerInfo", "GetMeters"}));

  EXPECT_EQ(Run({Address(), "status", "--quiet"}).out, "");
}

TEST_F(Commands, OptionsListsEverySettingInCapformsOrderWithKindValuesAndDefault) {
  StartScanner();
  const CliResult json = Run({Address(), "options", "--json"});
  ASSERT_EQ(json.exitCode, EXIT_ALL_SAVED) << json.err;
  const Json settings = Json::parse(json.out)["settings"];
  const Json capabilities = sim::ScannerSimulator::BundledCapabilities();
  const auto controls = scanner_api::DeriveControls(capabilities);
  ASSERT_EQ(settings.size(), controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(settings[i]["name"], controls[i].name) << i;
    const Json& defaults = capabilities["Defaults"];
    EXPECT_EQ(settings[i]["default"], defaults.contains(controls[i].name) ? defaults[controls[i].name] : Json())
        << controls[i].name;
  }
  const auto find = [&](const std::string& name) {
    for (const Json& s : settings) {
      if (s["name"] == name) return s;
    }
    return Json();
  };
  EXPECT_EQ(find("DPI")["kind"], "integer list");
  EXPECT_EQ(find("DPI")["values"], Json::parse("[100, 150, 200, 240, 300, 400, 600]"));
  EXPECT_EQ(find("ColorMode")["kind"], "text list");
  EXPECT_EQ(find("ColorMode")["values"][1], "Gray");
  EXPECT_EQ(find("MaxDocumentLength")["kind"], "range");
  EXPECT_EQ(find("MaxDocumentLength")["min"], 50);
  EXPECT_EQ(find("MaxDocumentLength")["max"], 863);

  const CliResult human = Run({Address(), "options"});
  ASSERT_EQ(human.exitCode, EXIT_ALL_SAVED);
  EXPECT_NE(human.out.find("DPI "), std::string::npos);
  EXPECT_NE(human.out.find("integer list  default 200; allowed: 100, 150, 200, 240, 300, 400, 600\n"),
            std::string::npos)
      << human.out;
  EXPECT_LT(human.out.find("ScanSource"), human.out.find("ImageHeight"));
}

TEST_F(Commands, AScannerThatDoesNotAnswerIsExitThreeForEveryCommand) {
  const std::string nowhere = AddressWithoutScanner();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{nowhere, "status"}, {nowhere, "options"}, {nowhere, "options", "--json"},
        {nowhere, "scan", "--out", (dir_ / "pages").string()}}) {
    const CliResult result = Run(args);
    EXPECT_EQ(result.exitCode, EXIT_NO_ANSWER) << args[1];
    EXPECT_NE(result.err.find("no answer from the scanner"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << args[1];
  }
  EXPECT_TRUE(FileNames(dir_ / "pages").empty());
}

TEST_F(Commands, AConnectionClosedWithoutReplyIsNoAnswerAndAnErrorPageIsTheScannersError) {
  sim::Scenario scenario;
  sim::Fault drop;
  drop.request = "GetCapabilities";
  drop.kind = "drop";
  sim::Fault refuse;
  refuse.request = "GetScannerInfo";
  refuse.kind = "http-error";
  refuse.status = 503;
  scenario.faults = {drop, refuse};
  StartScanner(scenario);

  const CliResult options = Run({Address(), "options"});
  EXPECT_EQ(options.exitCode, EXIT_NO_ANSWER) << options.err;

  const CliResult status = Run({Address(), "status"});
  EXPECT_EQ(status.exitCode, EXIT_SCANNER_ERROR);
  EXPECT_NE(status.err.find("refused the scanner status request (HTTP 503)"), std::string::npos) << status.err;
  EXPECT_NE(status.out.find("Meters\n"), std::string::npos) << "the meters still show";
}

}  // namespace
}  // namespace trevalon_scan_test
