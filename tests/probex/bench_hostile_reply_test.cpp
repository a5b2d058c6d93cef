// Replies a scanner should not send: texts that are not UTF-8 still reach the status bar and
// the log (with U+FFFD where a byte was bad), and a reply that goes quiet gives the window
// back after the stall limit with the no-reply text.
#include "bench_fixture.h"
#include "client_common/reply_stall_limit.h"
#include "probex/connection_failure.h"
#include "tests/gui_support/gui_test.h"

namespace probex_test {
namespace {

const std::string kPad24(24, '#');

TEST_F(BenchTest, RepliesThatAreNotUtf8StillReachTheStatusBarAndTheLog) {
  struct Case {
    const char* what;
    sim::Fault fault;
    std::string status;      // the status bar afterwards
    std::string logExcerpt;  // a piece of the log block the reply made
  };
  auto fault = [](const std::string& kind, long status, std::vector<std::pair<std::string, std::string>> headers,
                  const std::string& body) {
    sim::Fault f;
    f.request = "GetScannerInfo";
    f.kind = kind;
    f.status = status;
    f.headers = std::move(headers);
    f.body = body;
    return f;
  };
  std::vector<Case> cases = {
      {"Latin-1 in the Status header", fault("http-error", 503, {{"Status", "Veille prolong\xe9" "e" + kPad24}}, ""),
       "Status:Veille prolong\ufffd" "e", "Status Text:\nVeille prolong\ufffd" "e\n"},
      {"Latin-1 in a JSON text", fault("not-json", 200, {}, R"({"Status": {"ScannerState": "Pr)" "\xea" R"(t"}})"),
       "Non Session Status: Pr\ufffdt", "'ScannerState': 'Pr\ufffdt'"},
      {"Latin-1 in an HTML body", fault("http-error", 500, {}, "<p>Status:Bourrage d\xe9tect\xe9<br></p>"),
       "Status:Bourrage d\ufffdtect\ufffd", "Status Text:\nBourrage d\ufffdtect\ufffd\n"},
      {"a truncated sequence in X-Status", fault("http-error", 503, {{"X-Status", "Stau \xe2\x82"}}, ""),
       "Status:Stau \ufffd", "'X-Status': 'Stau \ufffd'"},
      {"valid UTF-8 stays as it is", fault("http-error", 503, {{"Status", "Papierstau \u00fc\u20ac" + kPad24}}, ""),
       "Status:Papierstau \u00fc\u20ac", "Status Text:\nPapierstau \u00fc\u20ac\n"},
  };
  sim::Scenario scenario = FastScenario();
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].fault.call = static_cast<int>(i) + 1;
    scenario.faults.push_back(cases[i].fault);
  }
  StartSimulator(scenario);
  WriteSettingsForSimulator();
  OpenFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logBefore = LogText().size();
    Press(bench->noSessionStatusBtn);
    EXPECT_EQ(StatusText(), c.status);
    const std::string block = LogText().substr(logBefore);
    EXPECT_EQ(block.rfind("\n\nNon Session Status:\nresponse.url:\n", 0), 0u) << block;
    EXPECT_NE(block.find(c.logExcerpt), std::string::npos) << block;
  }
}

TEST_F(BenchTest, AReplyThatGoesQuietGivesTheWindowBackAfterTheStallLimit) {
  client_common::SetReplyStallSeconds(1);
  sim::Scenario scenario = FastScenario();
  sim::Fault quiet;
  quiet.request = "GetScannerInfo";
  quiet.call = 1;
  quiet.kind = "delay";
  quiet.delayMs = 4000;
  scenario.faults.push_back(quiet);
  StartSimulator(scenario);
  WriteSettingsForSimulator();
  OpenFrame();

  gui_test::ExpectMessageBox(probex::CONNECTION_FAILURE_TITLE, probex::CONNECTION_FAILURE_TEXT);
  Press(bench->noSessionStatusBtn);  // returns once the limit has passed
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(StatusText(), probex::CONNECTION_FAILURE_TEXT);

  Press(bench->noSessionStatusBtn);
  EXPECT_EQ(StatusText(), "Non Session Status: Idle");
  client_common::SetReplyStallSeconds(0);
}

}  // namespace
}  // namespace probex_test
