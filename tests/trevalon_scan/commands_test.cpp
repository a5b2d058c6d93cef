// status and options against the simulator, and a scanner that does not answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "scanner_api/capabilities.h"
#include "scanner_api/rest_request.h"
#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

// Gives the tests of this file their own fixture name on top of CliTest.
class Commands : public CliTest {};

TEST_F(Commands, StatusShowsTheScannerStatusAndMeters) {
  StartScanner();
  const CliResult human = Run({Address(), "status"});
  EXPECT_EQ(human.exitCode, EXIT_ALL_SAVED) << human.err;
  EXPECT_EQ(human.err, "");
  // rfind at position 0 equal to 0 means the output begins with the header line.
  EXPECT_EQ(human.out.rfind("Scanner " + Address() + "\n", 0), 0u) << human.out;
  for (const char* line : {"  ScannerState:     Idle\n", "  ModelName:        Trevalon TS-410n\n", "Meters\n",
                           "  ScanJobs:                 0\n"}) {
    EXPECT_NE(human.out.find(line), std::string::npos) << line << "\n" << human.out;
  }

  const CliResult json = Run({Address(), "status", "--json"});
  ASSERT_EQ(json.exitCode, EXIT_ALL_SAVED) << json.err;
  // Json::parse throws on anything that is not JSON; Run has already passed this text to the
  // schema check.
  const Json document = Json::parse(json.out);
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["command"], "status");
  EXPECT_EQ(document["exitCode"], 0);
  EXPECT_EQ(document["address"], Address());
  EXPECT_EQ(document["status"]["Status"]["ScannerState"], "Idle");
  EXPECT_TRUE(document["meters"]["Meters"].contains("TotalPagesScanned"));
  // Each status run asks GetScannerInfo then GetMeters, so the two runs give four requests in this
  // order.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"GetScannerInfo", "GetMeters", "GetScannerInfo", "GetMeters"}));

  // The --quiet run comes after the request check and adds its own requests after it.
  EXPECT_EQ(Run({Address(), "status", "--quiet"}).out, "");
}

// The settings must match DeriveControls of the bundled capabilities in count and order; each
// default is the capability's value from "Defaults", or null when it has none.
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
  // Returns a null Json when no setting has that name.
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
  // Human output keeps the same order: ScanSource is listed before ImageHeight.
  EXPECT_LT(human.out.find("ScanSource"), human.out.find("ImageHeight"));
}

// Settings whose definition depends on another setting list each definition with the setting and
// value that bring it.
TEST_F(Commands, OptionsListsEveryDefinitionWithTheValueThatBringsItAndTheLabels) {
  StartScanner();
  const CliResult json = Run({Address(), "options", "--json"});
  ASSERT_EQ(json.exitCode, EXIT_ALL_SAVED) << json.err;
  Json contrast, image;
  const Json document = Json::parse(json.out);
  for (const Json& s : document["settings"]) {
    if (s["name"] == "BinarizationContrast") contrast = s;
    if (s["name"] == "CroppingImage") image = s;
  }
  EXPECT_EQ(contrast["definitions"], Json::parse(R"([
      {"with": {"setting": "BinarizationMode", "value": "Fixed"}, "kind": "range", "min": 0, "max": 100, "label": "Contrast"},
      {"with": {"setting": "BinarizationMode", "value": "Adaptive"}, "kind": "range", "min": -50, "max": 50, "label": "Contrast"}])"));
  // CroppingImage has five definitions; the first has a null "with" because it holds with no
  // condition.
  ASSERT_EQ(image["definitions"].size(), 5u);
  EXPECT_EQ(image["definitions"][0]["with"], Json()) << "the full list in \"Configuration\" holds always";
  EXPECT_EQ(image["definitions"][1]["with"], Json::parse(R"({"setting": "CroppingMode", "value": "Fixed"})"));
  EXPECT_EQ(image["definitions"][1]["values"], Json::parse(R"(["PartialDocument", "EntireImage"])"));

  const CliResult human = Run({Address(), "options"});
  // The same definitions in human form: each condition spelled "with NAME=VALUE" and the label in
  // parentheses.
  for (const char* part : {"with BinarizationMode=Fixed: a whole number from 0 to 100 (label \"Contrast\"); "
                           "with BinarizationMode=Adaptive: a whole number from -50 to 50 (label \"Contrast\")\n",
                           "with ColorDropOut=Red, Green, Blue or Predominant: a whole number from -10 to 10",
                           "a whole number from 1 to 300 (label \"Feeder Timeout (s)\")\n",
                           "(label \"Blank Page Content (%)\")\n"}) {
    EXPECT_NE(human.out.find(part), std::string::npos) << part << "\n" << human.out;
  }
}

// Runs status, options and scan against the freed port, each plain and with --json.
TEST_F(Commands, AScannerThatDoesNotAnswerIsExitThreeForEveryCommandWithItsDocument) {
  const std::string nowhere = AddressWithoutScanner();
  const fs::path pages = dir_ / "pages";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{nowhere, "status"}, {nowhere, "options"}, {nowhere, "scan", "--out", pages.string()}}) {
    const CliResult result = Run(args);
    EXPECT_EQ(result.exitCode, EXIT_NO_ANSWER) << args[1];
    // Plain: exit 3, the reason on standard error and nothing on standard output.
    EXPECT_NE(result.err.find("no answer from the scanner"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << args[1];

    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const CliResult json = Run(withJson);
    EXPECT_EQ(json.exitCode, EXIT_NO_ANSWER) << args[1];
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["command"], args[1]);
    EXPECT_EQ(document["exitCode"], EXIT_NO_ANSWER);
    // With --json, exactly one error is listed, and that same text is also on standard error.
    ASSERT_EQ(document["errors"].size(), 1u) << json.out;
    EXPECT_NE(json.err.find(document["errors"][0].get<std::string>()), std::string::npos) << "errors go to stderr too";
  }
  EXPECT_FALSE(fs::exists(pages)) << "the folder is made only once the checks have passed";
}

// A port that accepts no connection: its one-place queue is full, so the kernel lets every new
// connection attempt wait unanswered.
class SilentPort {
 public:
  // The zeroed address has port 0, so bind lets the kernel choose a free port, which getsockname
  // reads back.
  SilentPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only, so nothing outside this machine can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Non-blocking, so each connect returns at once instead of waiting on a queue that already
    // holds one.
    for (int& filler : fillers_) {
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  // Closes the fillers before the listener.
  ~SilentPort() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  // Three connections, so the queue the comment above describes is kept full.
  int fillers_[3] = {-1, -1, -1};
  int port_ = 0;
};

// The connection never completes, so only the 0.3 s --connect-timeout can end the request.
TEST_F(Commands, TheConnectLimitHoldsForEveryRequest) {
  const SilentPort silent;
  const auto start = std::chrono::steady_clock::now();
  const CliResult result = Run({silent.Address(), "status", "--connect-timeout", "0.3", "--json"});
  // Far below the 7 seconds a request may otherwise wait for its connection.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result.exitCode, EXIT_NO_ANSWER) << result.err;
  // ConnectLimit takes no arguments and is read after the run, so this checks the run set the
  // value back.
  EXPECT_EQ(scanner_api::ConnectLimit(), std::chrono::seconds(7)) << "the limit holds for that run only";
}

// The simulator drops the connection on GetCapabilities and answers GetScannerInfo with HTTP 503.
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
  // options needs GetCapabilities, so the dropped connection gives EXIT_NO_ANSWER.
  EXPECT_EQ(options.exitCode, EXIT_NO_ANSWER) << options.err;

  const CliResult status = Run({Address(), "status"});
  // The 503 page is an answer, so status exits with the scanner-error code instead, and the meters
  // it fetched are still printed.
  EXPECT_EQ(status.exitCode, EXIT_SCANNER_ERROR);
  EXPECT_NE(status.err.find("refused the scanner status request (HTTP 503)"), std::string::npos) << status.err;
  EXPECT_NE(status.out.find("Meters\n"), std::string::npos) << "the meters still show";
}

}  // namespace
}  // namespace trevalon_scan_test
