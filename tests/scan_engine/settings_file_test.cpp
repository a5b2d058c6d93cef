/*
 * Checks how a settings file is merged into the defaults, set aside when damaged, and written
 * back. Each case starts from DefaultSettings in its own WorkFolder. It calls LoadSettingsFile,
 * which merges the file and reports an outcome, then SaveSettingsFile, and compares the exact text
 * written.
 */
#include "scan_engine/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/capform/work_folder.h"

namespace scan_engine {
namespace {

namespace fs = std::filesystem;
using capform_test::WorkFolder;

TEST(SettingsFile, MergesTheFileKeepingTheFourMembersFirstAndUnknownMembersAfterThem) {
  const struct {
    const char* name;
    const char* file;    // nullptr: no file
    const char* saved;   // what saving the merged settings writes
  } cases[] = {
      {"no file", nullptr,
       R"({"ScannerAddress": "", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}})"},
      {"all four, other order",
       R"({"Configuration": {"DPI": 300, "ColorMode": "Gray"}, "ManualMode": true, "ScannerAddress": "10.0.0.5", "SaveImageMetadata": true})",
       R"({"ScannerAddress": "10.0.0.5", "SaveImageMetadata": true, "ManualMode": true, "Configuration": {"DPI": 300, "ColorMode": "Gray"}})"},
      {"unknown members kept after the four, in file order",
       R"({"Zeta": 1, "ScannerAddress": "s", "Alpha": {"x": [1, 2.5]}, "Note": "caf\u00e9"})",
       R"({"ScannerAddress": "s", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}, "Zeta": 1, "Alpha": {"x": [1, 2.5]}, "Note": "caf\u00e9"})"},
      {"wrong types fall back to the defaults",
       R"({"ScannerAddress": 5, "SaveImageMetadata": "yes", "ManualMode": 1, "Configuration": [1], "Other": null})",
       R"({"ScannerAddress": "", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}, "Other": null})"},
      {"a missing ManualMode stays off",
       R"({"ScannerAddress": "scanner.local:8080"})",
       R"({"ScannerAddress": "scanner.local:8080", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder folder;
    // Without a file the outcome is Missing and the defaults are saved as they are.
    if (c.file) folder.Write("settings.json", c.file);
    Json settings = DefaultSettings();
    const SettingsLoadResult result = LoadSettingsFile("settings.json", settings);
    EXPECT_EQ(result.outcome,
              c.file ? SettingsLoadResult::Outcome::Loaded : SettingsLoadResult::Outcome::Missing);
    ASSERT_TRUE(SaveSettingsFile("settings.json", settings));
    EXPECT_EQ(folder.Read("settings.json"), c.saved);
  }
}

// Content that is not a JSON object counts as Damaged, including an empty file, an array, a string
// or cut-off JSON. The file is renamed to settings.json.bad with its content intact, nothing is
// left under the old name, and the settings stay equal to the defaults.
TEST(SettingsFile, AFileThatIsNotAJsonObjectIsKeptAsBadAndTheDefaultsStay) {
  for (const char* content : {"not json at all", "[1, 2, 3]", "\"text\"", "", "{\"ScannerAddress\": "}) {
    SCOPED_TRACE(content);
    WorkFolder folder;
    folder.Write("settings.json", content);
    Json settings = DefaultSettings();
    const SettingsLoadResult result = LoadSettingsFile("settings.json", settings);
    EXPECT_EQ(result.outcome, SettingsLoadResult::Outcome::Damaged);
    EXPECT_EQ(result.keptAs, "settings.json.bad");
    EXPECT_EQ(folder.Read("settings.json.bad"), content);
    EXPECT_FALSE(fs::exists(folder.File("settings.json")));
    EXPECT_EQ(settings, DefaultSettings());
  }
}

// A folder at the settings path is also Damaged, and it is moved aside to settings.json.bad as a
// folder.
TEST(SettingsFile, AFolderInPlaceOfTheFileIsKeptAsBad) {
  WorkFolder folder;
  fs::create_directory(folder.File("settings.json"));
  Json settings = DefaultSettings();
  const SettingsLoadResult result = LoadSettingsFile("settings.json", settings);
  EXPECT_EQ(result.outcome, SettingsLoadResult::Outcome::Damaged);
  EXPECT_TRUE(fs::is_directory(folder.File("settings.json.bad")));
  EXPECT_EQ(settings, DefaultSettings());
}

// A tail left over from the old content would break the exact comparison, and a second folder
// entry would be a temporary file left behind.
TEST(SettingsFile, SavingReplacesTheFileWholeAndLeavesNoTemporaryFileBehind) {
  WorkFolder folder;
  folder.Write("settings.json", std::string(5000, 'x'));  // longer than what replaces it
  Json settings = DefaultSettings();
  settings["ScannerAddress"] = "127.0.0.1:8080";
  ASSERT_TRUE(SaveSettingsFile("settings.json", settings));
  EXPECT_EQ(folder.Read("settings.json"),
            R"({"ScannerAddress": "127.0.0.1:8080", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}})");
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "only settings.json is left in the folder";
}

// With a missing parent folder the save returns false, prints its message and does not create the
// folder.
TEST(SettingsFile, AFolderThatCannotBeWrittenIsReportedOnStandardOutput) {
  WorkFolder folder;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SaveSettingsFile((folder.Path() / "missing" / "settings.json").string(), DefaultSettings()));
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind starting at position 0 can only match at the very start, so this checks that the output
  // begins with the message.
  EXPECT_EQ(out.rfind("Error: Unable to write settings file", 0), 0u) << out;
  EXPECT_FALSE(fs::exists(folder.Path() / "missing"));
}

}  // namespace
}  // namespace scan_engine
