// Configuration checking as the device does it, through real HTTP.
#include <gtest/gtest.h>

#include "scanner_api/json_depth.h"
#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

// Fixture for configuration tests, with helpers that send configuration bodies over HTTP and read
// back what the simulator reports.
class Configuration : public SimTest {
 protected:
  // The body goes out as given, with no parsing or wrapping, so tests can send malformed text as
  // easily as valid JSON.
  HttpReply SetConfiguration(const std::string& id, const std::string& body) {
    return Put("/api/session?SessionId=" + id, body);
  }
  // Reads the whole session document and keeps only its "Configuration" member, the settings the
  // simulator reports as in force.
  Json InForce(const std::string& id) { return JsonOf(Get("/api/session?SessionId=" + id))["Configuration"]; }
};

// Each case states whether strict mode is on, the status expected, and for a 400 the setting the
// error page must name.
TEST_F(Configuration, ListedValuesAreCheckedUnknownOnesIgnored) {
  struct Case {
    const char* what;
    const char* settings;
    bool strict;
    long status;
    const char* named;  // the setting the error page must name
  };
  const Case cases[] = {
      {"text outside its list", R"({"ColorMode": "Sepia"})", false, 400, "ColorMode"},
      {"integer outside its list", R"({"DPI": 1234})", false, 400, "DPI"},
      {"integer sent as text", R"({"DPI": "300"})", false, 400, "DPI"},
      {"on/off out of list", R"({"SkipBlankPages": 2})", false, 400, "SkipBlankPages"},
      {"no-primary range above Max", R"({"MaxDocumentLength": 5000})", false, 400, "MaxDocumentLength"},
      {"sub-control range", R"({"ColorBrightness": 51})", false, 400, "ColorBrightness"},
      {"sub-control fraction", R"({"ColorBalanceRed": 1.5})", false, 400, "ColorBalanceRed"},
      {"partial-document range", R"({"ImageOffsetX": 216})", false, 400, "ImageOffsetX"},
      {"one bad among good", R"({"DPI": 300, "EdgeFill": "Purple"})", false, 400, "EdgeFill"},
      {"range edges", R"({"ColorBrightness": -50, "ColorContrast": 50})", false, 200, ""},
      {"image choice of one cropping mode", R"({"CroppingImage": "EntireImage"})", false, 200, ""},
      {"unknown setting ignored", R"({"Unheard": 5, "DPI": 300})", false, 200, ""},
      {"empty text ignored", R"({"ColorMode": ""})", false, 200, ""},
      {"strict: unknown setting", R"({"Unheard": 5})", true, 400, "Unheard"},
      {"strict: empty text", R"({"ColorMode": ""})", true, 400, "ColorMode"},
      {"strict: valid values", R"({"DPI": 600, "AutoStart": 1})", true, 200, ""},
  };
  // Every case starts its own simulator and session, so what one case accepts cannot carry over
  // into the next case's expected settings.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario s = Fast();
    s.strictConfiguration = c.strict;
    StartSim(s);
    const std::string id = BeginSession();
    const Json defaults = sim::ScannerSimulator::BundledCapabilities()["Defaults"];
    // The case's settings are wrapped as the request body, so {"DPI": 1234} is sent as
    // {"Configuration": {"DPI": 1234}}.
    const std::string body = std::string(R"({"Configuration": )") + c.settings + "}";

    const HttpReply r = SetConfiguration(id, body);
    EXPECT_EQ(r.status, c.status) << r.body;
    const Json settings = Json::parse(c.settings);
    // Starts from the defaults; for a 400 case it stays that way.
    Json expected = defaults;
    if (c.status == 200) {
      // Only members named in Defaults overlay, and empty strings are skipped, so "unknown setting
      // ignored" expects the defaults with DPI 300 and no "Unheard".
      for (const auto& [name, value] : settings.items())
        if (defaults.contains(name) && !(value.is_string() && value.get<std::string>().empty())) expected[name] = value;
      // LastConfiguration is compared with the settings exactly as sent, unknown and empty members
      // included, not with the filtered result.
      EXPECT_EQ(sim_->LastConfiguration(), settings);
    } else {
      // A refusal is an HTML page that starts with "<html>", carries "Status: " and names the
      // offending setting.
      EXPECT_EQ(r.Header("Content-Type"), "text/html");
      EXPECT_EQ(r.body.rfind("<html>", 0), 0u) << r.body;
      EXPECT_NE(r.body.find(std::string("Status: ")), std::string::npos) << r.body;
      EXPECT_NE(r.body.find(c.named), std::string::npos) << r.body;
    }
    // A rejected configuration changes nothing; an accepted one overlays the defaults.
    EXPECT_EQ(InForce(id), expected);
  }
}

// A second PUT overlays the first rather than replacing it: DPI 300 from the first call survives,
// and ColorMode takes the second value.
TEST_F(Configuration, SettingsAccumulateOverTheDefaults) {
  StartSim();
  const std::string id = BeginSession();
  ASSERT_EQ(SetConfiguration(id, R"({"Configuration": {"DPI": 300, "ColorMode": "BW"}})").status, 200);
  ASSERT_EQ(SetConfiguration(id, R"({"Configuration": {"ColorMode": "Color_BW", "ImageWidth": 100}})").status, 200);
  Json expected = sim::ScannerSimulator::BundledCapabilities()["Defaults"];
  expected["DPI"] = 300;
  expected["ColorMode"] = "Color_BW";
  expected["ImageWidth"] = 100;
  EXPECT_EQ(InForce(id), expected);
  // Setting the configuration leaves the session state at "In Session".
  const Json document = JsonOf(Get("/api/session?SessionId=" + id));
  EXPECT_EQ(document["Status"]["State"], "In Session");
  // Only the members of the latest PUT are recorded, not the accumulated settings.
  EXPECT_EQ(sim_->LastConfiguration(), Json::parse(R"({"ColorMode": "Color_BW", "ImageWidth": 100})"));
}

// Even in strict mode, every value in the bundled Defaults must be accepted unchanged.
TEST_F(Configuration, EveryDefaultIsAcceptedAsIs) {
  // What a program that copies the whole "Defaults" object sends.
  sim::Scenario s = Fast();
  s.strictConfiguration = true;
  StartSim(s);
  const std::string id = BeginSession();
  Json body = {{"Configuration", sim::ScannerSimulator::BundledCapabilities()["Defaults"]}};
  const HttpReply r = SetConfiguration(id, body.dump());
  EXPECT_EQ(r.status, 200) << r.body;
}

TEST_F(Configuration, MalformedBodiesAreRefused) {
  StartSim();
  const std::string id = BeginSession();
  // The bodies are unparsable text, a top-level array, a misnamed member, a non-object
  // Configuration and an empty body; each must get 400 with an HTML page.
  for (const char* body : {"{not json", "[1, 2]", R"({"Config": {"DPI": 300}})", R"({"Configuration": 5})", ""}) {
    SCOPED_TRACE(body);
    const HttpReply r = SetConfiguration(id, body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.Header("Content-Type"), "text/html");
  }
  // BeginSession refuses a truncated body and a non-string OcpUserName in the same way.
  EXPECT_EQ(Post("/api/session", std::string("{\"OcpUserName\": ")).status, 400);
  EXPECT_EQ(Post("/api/session", std::string("{\"OcpUserName\": 7}")).status, 400);
  // After all these refusals the session still accepts a valid configuration.
  EXPECT_EQ(SetConfiguration(id, R"({"Configuration": {"DPI": 300}})").status, 200);
}

// A body nested deeper than the clients' own JSON limit is refused as a device guarding its
// stack would; at the limit it is read.
TEST_F(Configuration, BodiesNestedBeyondTheClientLimitAreRefused) {
  StartSim();
  const std::string id = BeginSession();
  // The two objects count as two levels and the arrays supply the rest, so nested(4) is
  // {"Configuration": {"X": [[]]}}; depth must be at least 2.
  auto nested = [](int depth) {  // {"Configuration": {"X": [[...]]}} with `depth` levels in all
    return R"({"Configuration": {"X": )" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  };
  // Exactly at the clients' limit, the body is read and answered 200.
  EXPECT_EQ(SetConfiguration(id, nested(scanner_api::MAX_JSON_DEPTH)).status, 200);
  const HttpReply deep = SetConfiguration(id, nested(scanner_api::MAX_JSON_DEPTH + 1));
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(deep.Header("Content-Type"), "text/html");
  // Far past the limit, the body is refused with 400 as well, not only one level over it.
  EXPECT_EQ(SetConfiguration(id, nested(100000)).status, 400);
  const std::string deepUser = std::string(100000, '[') + std::string(100000, ']');
  // The session-creation body is held to the same depth rule.
  EXPECT_EQ(Post("/api/session", R"({"OcpUserName": )" + deepUser + "}").status, 400);
  // Confirms that the server still answers after the very deep bodies.
  EXPECT_EQ(SetConfiguration(id, R"({"Configuration": {"DPI": 300}})").status, 200) << "still serving";
}

}  // namespace
}  // namespace simtest
