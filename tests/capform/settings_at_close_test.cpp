// What "settings.json" holds after the window closes, byte for byte.
#include <filesystem>

#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

TEST_F(CapformWindowTest, ClosingWithoutConnectingSendsNothingAndKeepsTheFileAsRead) {
  StartSimulator();
  folder.Write("settings.json", "{\"Extra\": [1, 2.5], \"Configuration\": {\"DPI\": 300}, \"ScannerAddress\": \"" +
                                    simulator->Address() + "\", \"Note\": \"caf\xC3\xA9\", \"ManualMode\": \"yes\"}");
  OpenWindow();
  CloseWindow();
  EXPECT_TRUE(simulator->Requests().empty());
  EXPECT_EQ(folder.Read("settings.json"),
            "{\"ScannerAddress\": \"" + simulator->Address() +
                "\", \"SaveImageMetadata\": false, \"ManualMode\": false, \"Configuration\": {\"DPI\": 300}, "
                "\"Extra\": [1, 2.5], \"Note\": \"caf\\u00e9\"}");
}

// DPI 100 is one of the offered values, so it stays. "Old" has no control and is dropped.
// ColorMode was not saved and takes its default "Gray". The file holds the engine's configuration
// after Connect, not the one that was read.
TEST_F(CapformWindowTest, ClosingAfterConnectingStoresTheEngineConfigurationAndTheChoices) {
  sim::Scenario scenario;
  scenario.capabilities = Json::parse(R"({"Configuration": {"DPI": [100, 200], "ColorMode": ["Color", "Gray"]},
                                          "Defaults": {"DPI": 200, "ColorMode": "Gray"}})");
  StartSimulator(scenario);
  WriteSettings(R"("Configuration": {"DPI": 100, "Old": "x"})");
  OpenWindow();
  Connect();
  Tick(settings->GetMetadataCheckBox, true);
  CloseWindow();
  EXPECT_EQ(folder.Read("settings.json"),
            "{\"ScannerAddress\": \"" + simulator->Address() +
                "\", \"SaveImageMetadata\": true, \"ManualMode\": false, \"Configuration\": {\"DPI\": 100, "
                "\"ColorMode\": \"Gray\"}}");
  EXPECT_TRUE(simulator->RequestsFor("EndSession").empty()) << "no session was open";
}

// A file that does not parse is kept byte for byte as settings.json.bad, and the box names that
// file. The window then runs on defaults, so the address is empty, and closing writes only the
// four known members with an empty Configuration.
TEST_F(CapformWindowTest, AnUnreadableSettingsFileIsKeptAsideAndTheDefaultsAreUsed) {
  folder.Write("settings.json", "{\"ScannerAddress\": \"half");
  gui_test::ExpectDialog({"Settings not loaded", "", wxID_OK, nullptr});
  OpenWindow();
  gui_test::VerifyDialogsSeen();
  ASSERT_EQ(gui_test::ShownDialogs().size(), 1u);
  EXPECT_NE(gui_test::ShownDialogs()[0].find("settings.json.bad"), std::string::npos) << gui_test::ShownDialogs()[0];
  EXPECT_EQ(folder.Read("settings.json.bad"), "{\"ScannerAddress\": \"half");
  EXPECT_EQ(settings->AddressText->GetValue(), "");
  CloseWindow();
  EXPECT_EQ(folder.Read("settings.json"),
            R"({"ScannerAddress": "", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}})");
  EXPECT_EQ(folder.Read("settings.json.bad"), "{\"ScannerAddress\": \"half") << "the kept file is not touched";
}

}  // namespace
}  // namespace capform_test
