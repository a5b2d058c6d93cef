// The address: the boxes' rules, the URLs built from them, and the ping that checks it.
#include <gtest/gtest.h>

#include "onetap/run_commands_model.h"
#include "tests/onetap/recording_launcher.h"
#include "tests/onetap/temp_folder.h"

namespace {

// Each test gets a fresh temporary folder and a model whose settings file lives inside it, so no
// saved address carries over between tests.
class OnetapAddress : public ::testing::Test {
 protected:
  onetap_test::TempFolder folder_;
  onetap::RunCommandsModel panel_{(folder_.path / "Onetap.pkl").string()};
};

TEST_F(OnetapAddress, EditsBuildTheUrls) {
  struct Case {
    const char* name;
    const char* domain;  // typed after the name; nullptr: not touched
    bool emptiesDomain;
    const char* baseUrl;
  };
  const Case cases[] = {
      {"scanner7", "corp.example", false, "http://scanner7.corp.example/api/session"},
      {"scanner7", "", false, "http://scanner7/api/session"},
      {"10.0.0.12", nullptr, true, "http://10.0.0.12/api/session"},
      {"127.0.0.1:8080", "", false, "http://127.0.0.1:8080/api/session"},
      {"10.0.0", nullptr, false, "http://10.0.0.trevalon.example/api/session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.OnDomainTxt("trevalon.example");
    // Marked as set up so that the next line can show the name change resetting it.
    panel_.SetControlsAreSetUp(true);
    EXPECT_EQ(panel_.OnScannerNameTxt(c.name), c.emptiesDomain);
    EXPECT_FALSE(panel_.ControlsAreSetUp());  // a new name loads its controls again
    if (c.domain) panel_.OnDomainTxt(c.domain);
    EXPECT_EQ(panel_.BaseUrl(), c.baseUrl);
    onetap::OnetapSettings s = panel_.Settings();
    // The dot between name and domain is stored with them, and it must be empty exactly when the
    // domain is.
    EXPECT_EQ(s.dot, s.domain.empty() ? "" : ".");
  }
  // The loop ends on the last row, so the log and meters URLs are built from "10.0.0" plus the
  // domain it kept.
  EXPECT_EQ(panel_.ScannerLogUrl(), "http://10.0.0.trevalon.example/api/scanner/log");
  EXPECT_EQ(panel_.MetersUrl(), "http://10.0.0.trevalon.example/api/session/meters");
}

TEST_F(OnetapAddress, PingChecksTheNameAloneByItsExitStatus) {
  onetap_test::RecordingLauncher launcher;
  panel_.OnScannerNameTxt("127.0.0.1:8080");
  panel_.OnDomainTxt("");
  // Every status other than 0, including -1, counts as the scanner not answering.
  for (int status : {0, 1, 2, -1}) {
    SCOPED_TRACE(status);
    launcher.SetExitStatus(status);
    EXPECT_EQ(panel_.PingForScanner(), status == 0);
    EXPECT_EQ(panel_.ScannerIsThere(), status == 0);
  }
  ASSERT_EQ(launcher.Waited().size(), 4u);
  std::vector<std::string> argv = launcher.Waited()[0];
  EXPECT_EQ(argv, platform::PingCommand("127.0.0.1:8080"));
  ASSERT_GE(argv.size(), 3u);
  EXPECT_EQ(argv[0], "ping");
  EXPECT_EQ(argv[argv.size() - 2], "--");
  // The port is dropped from the pinged host, and the "--" before the host ends ping's option
  // parsing.
  EXPECT_EQ(argv.back(), "127.0.0.1");

  // The domain is not part of the pinged name, and a name like an option stays a name.
  panel_.OnScannerNameTxt("-scanner");
  panel_.OnDomainTxt("corp.example");
  panel_.PingForScanner();
  argv = launcher.Waited().back();
  EXPECT_EQ(argv[argv.size() - 2], "--");
  // Because of the "--", "-scanner" reaches ping as the host and not as an option.
  EXPECT_EQ(argv.back(), "-scanner");
}

TEST(OnetapErrorManager, CodesGrowAndTextsAreFiledByOperation) {
  onetap::ErrorManager errors;
  // Codes start at 1 and grow by one per call. An error text is looked up by operation and code
  // together, and a pair that was never set gives an empty string.
  int first = errors.GetNextReturnCode();
  int second = errors.GetNextReturnCode();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  errors.SetErrorString("OnGetImage", first, "a");
  errors.SetErrorString("OnDeleteImage", second, "b");
  EXPECT_EQ(errors.GetErrorString("OnGetImage", 1), "a");
  EXPECT_EQ(errors.GetErrorString("OnDeleteImage", 2), "b");
  EXPECT_EQ(errors.GetErrorString("OnGetImage", 2), "");
}

}  // namespace
