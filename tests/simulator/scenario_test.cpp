// Scenario files and scanner-sim's options: what they set, and the mistakes they refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "simulator/command_line.h"
#include "simulator/scanner_simulator.h"

namespace {

using sim::Json;

TEST(Scenario, ReadsEveryMember) {
  // Every member appears once. The interval is given in seconds, so 0.25 becomes 250 ms.
  const sim::Scenario s = sim::Scenario::FromJson(Json::parse(R"({
      "pages": 5, "interval": 0.25, "format": "pdf", "content": "text", "noise": true, "skew": -1.5,
      "imageBytes": 1048576,
      "imageContentType": "", "strictConfiguration": true,
      "errorAfterPages": {"pages": 2, "errorNum": 3}, "startLeavesInSession": true,
      "imageFailures": {"2": 1, "4": 3}, "deleteFailures": [3], "recordLimit": 10,
      "capabilities": {"Configuration": {}},
      "faults": [{"request": "GetImage", "call": 2, "times": 3, "imageNumber": 2, "kind": "http-error",
                  "status": 503, "body": "<html>busy</html>", "headers": {"X-Status": "Busy"}},
                 {"request": "GetStatus", "kind": "json", "json": {"Status": {}}, "delayMs": 5}]})"));
  EXPECT_EQ(s.pages, 5);
  EXPECT_EQ(s.interval, std::chrono::milliseconds(250));
  EXPECT_EQ(s.format, "pdf");
  EXPECT_EQ(s.content.kind, "text");
  EXPECT_TRUE(s.content.noise);
  EXPECT_EQ(s.content.skewDegrees, -1.5);
  EXPECT_EQ(s.imageBytes, 1048576u);
  EXPECT_EQ(s.imageContentType, "");
  EXPECT_TRUE(s.strictConfiguration);
  // errorAfterPages becomes a (pages, errorNum) pair.
  EXPECT_EQ(s.errorAfterPages, std::make_pair(2, 3));
  EXPECT_TRUE(s.startLeavesInSession);
  // JSON object keys are strings and are parsed to image numbers.
  EXPECT_EQ(s.imageFailures, (std::map<long, int>{{2, 1}, {4, 3}}));
  EXPECT_EQ(s.deleteFailures, std::vector<long>{3});
  EXPECT_EQ(s.recordLimit, 10u);
  EXPECT_EQ(s.capabilities, Json::parse(R"({"Configuration": {}})"));
  ASSERT_EQ(s.faults.size(), 2u);
  const sim::Fault& f = s.faults[0];
  EXPECT_EQ(f.request, "GetImage");
  EXPECT_EQ(f.call, 2);
  EXPECT_EQ(f.times, 3);
  EXPECT_EQ(f.imageNumber, 2);
  EXPECT_EQ(f.kind, "http-error");
  EXPECT_EQ(f.status, 503);
  EXPECT_EQ(f.body, "<html>busy</html>");
  // The headers object becomes ordered name and value pairs.
  EXPECT_EQ(f.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Status", "Busy"}}));
  EXPECT_EQ(s.faults[1].json, Json::parse(R"({"Status": {}})"));
  EXPECT_EQ(s.faults[1].delayMs, 5);
}

TEST(Scenario, RefusesMistakesByName) {
  struct Case {
    const char* json;
    const char* named;
  };
  // Each case must throw invalid_argument whose message names the offending member, such as an
  // unknown member, a wrong type, noise or skew without text content, or a header value with a
  // line break in it.
  const Case cases[] = {
      {R"({"page": 3})", "page"},
      {R"({"pages": -1})", "pages"},
      {R"({"pages": "3"})", "pages"},
      {R"({"format": "png"})", "format"},
      {R"({"interval": -0.5})", "interval"},
      {R"({"content": "photo"})", "content"},
      {R"({"content": "text", "skew": 7})", "skew"},
      {R"({"content": "text", "noise": 1})", "noise"},
      {R"({"noise": true})", "noise"},
      {R"({"skew": 1, "content": "bars"})", "skew"},
      {R"({"errorAfterPages": {"pages": 2}})", "errorAfterPages"},
      {R"({"imageFailures": {"two": 1}})", "imageFailures.two"},
      {R"({"faults": [{"request": "GetImages", "kind": "drop"}]})", "faults[0].request"},
      {R"({"faults": [{"request": "GetImage", "kind": "explode"}]})", "faults[0].kind"},
      {R"({"faults": [{"request": "GetImage"}]})", "faults[0]"},
      {R"({"faults": [{"request": "GetImage", "kind": "drop", "times": 0}]})", "faults[0].times"},
      {R"({"faults": [{"request": "GetImage", "kind": "headers", "headers": {"X-A": "1\r\nX-B: 2"}}]})", "faults[0].headers"},
      {R"([1])", "top level"},
      {R"({"randomFaults": {"rate": 1.5, "kinds": [{"kind": "drop"}]}})", "randomFaults.rate"},
      {R"({"randomFaults": {"rate": 0.1}})", "kinds"},
      {R"({"randomFaults": {"rate": 0.1, "kinds": [{"kind": "boom"}]}})", "randomFaults.kinds[0].kind"},
      {R"({"randomFaults": {"seed": -1}})", "randomFaults.seed"},
      {R"({"randomFaults": {"requests": ["GetImages"]}})", "randomFaults.requests"},
      {R"({"randomFaults": {"often": true}})", "randomFaults.often"},
  };
  // An accepted case is reported. Any other exception type is not caught here and fails the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      sim::Scenario::FromJson(Json::parse(c.json));
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST(CommandLine, OptionsOverrideTheScenarioFile) {
  const std::string file = ::testing::TempDir() + "scenario_test_sim.json";
  // The temporary ofstream is flushed and closed at the end of the statement, before parsing reads
  // the file.
  std::ofstream(file) << R"({"pages": 9, "interval": 2, "format": "tiff", "deleteFailures": [1]})";

  // --pages comes before --scenario yet still wins. Both the "--name value" and "--name=value"
  // forms are accepted, and --port 0 is accepted.
  sim::CommandLine cl = sim::ParseCommandLine({"--pages", "4", "--scenario", file, "--interval=0.5", "--port", "0"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.port, 0);
  EXPECT_EQ(cl.scenario.pages, 4);
  EXPECT_EQ(cl.scenario.interval, std::chrono::milliseconds(500));
  // Members no option sets, format and deleteFailures, come from the file.
  EXPECT_EQ(cl.scenario.format, "tiff");
  EXPECT_EQ(cl.scenario.deleteFailures, std::vector<long>{1});

  // With no arguments the defaults are port 8080, 3 bars pages, and no text to print.
  cl = sim::ParseCommandLine({});
  EXPECT_EQ(cl.port, 8080);
  EXPECT_EQ(cl.scenario.pages, 3);
  EXPECT_EQ(cl.scenario.content.kind, "bars");
  EXPECT_EQ(cl.printTextOf, 0);

  std::ofstream(file) << R"({"content": "text", "skew": 2})";
  // The file sets text content and a skew of 2. --skew=-0.5 replaces that skew, and --noise turns
  // noise on.
  cl = sim::ParseCommandLine({"--scenario", file, "--noise", "--skew=-0.5"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.scenario.content.kind, "text");
  EXPECT_TRUE(cl.scenario.content.noise);
  EXPECT_EQ(cl.scenario.content.skewDegrees, -0.5);
  cl = sim::ParseCommandLine({"--content", "text", "--print-text", "12"});
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_EQ(cl.scenario.content.kind, "text");
  EXPECT_EQ(cl.printTextOf, 12);
  // --help is recognised even after other options.
  EXPECT_TRUE(sim::ParseCommandLine({"--format", "jpeg", "--help"}).help);
  std::remove(file.c_str());
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  // Each case must give an error: a missing value, an out-of-range or malformed number, an unknown
  // option, a missing file, noise or skew without text content, or a print-text page of 0.
  const std::vector<std::vector<std::string>> cases = {
      {"--port"},           {"--port", "70000"},     {"--port", "80x"},
      {"--pages", "many"},  {"--interval", "-1"},    {"--format", "gif"},
      {"--verbose"},        {"--scenario", "/nonexistent/scenario.json"},
      {"--content", "photo"},  {"--content", "text", "--skew", "9"},  {"--content", "text", "--skew", "1deg"},
      {"--noise"},          {"--skew", "1"},         {"--print-text", "0"},  {"--print-text", "two"},
  };
  for (const auto& args : cases) {
    // The trace shows the first one or two arguments, enough to name the case.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_FALSE(sim::ParseCommandLine(args).error.empty());
  }
  EXPECT_NE(sim::UsageText().find("--scenario FILE"), std::string::npos);
}

}  // namespace
