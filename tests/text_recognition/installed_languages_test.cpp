// Which recognition languages the machine offers, from the language data files installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/text_recognition/text_page_files.h"
#include "text_recognition/installed_languages.h"

namespace {

using text_recognition::InstalledLanguages;

TEST(InstalledLanguages, EnglishFirstThenTheOthersWithoutOsd) {
  text_recognition_test::PageFolder data;
  // Only deu, chi_sim and eng should count: the .part file, the text file, the bare ".traineddata"
  // and osd must not.
  for (const char* name : {"deu.traineddata", "osd.traineddata", "chi_sim.traineddata", "eng.traineddata",
                           "fra.traineddata.part", "notes.txt", ".traineddata"})
    data.Write(name, "x");
  // A directory carrying a data file's name must not count as a language either.
  std::filesystem::create_directory(data.Path() / "ita.traineddata");
  // eng comes first, then the others, with chi_sim before deu.
  EXPECT_EQ(InstalledLanguages(data.Path()), (std::vector<std::string>{"eng", "chi_sim", "deu"}));
  EXPECT_EQ(text_recognition::DefaultLanguage(data.Path()), "eng");
  EXPECT_TRUE(text_recognition::LanguageInstalled("eng+deu", data.Path()));
  // A name is refused if it is empty, ends in "+", or has any part not installed.
  for (const char* missing : {"fra", "eng+fra", "osd", "ita", "", "eng+"})
    EXPECT_FALSE(text_recognition::LanguageInstalled(missing, data.Path())) << missing;

  EXPECT_EQ(text_recognition::LanguageToUse("eng+deu", data.Path()), "eng+deu");
  EXPECT_EQ(text_recognition::LanguageToUse("fra", data.Path()), "eng") << "a choice no longer installed";

  std::filesystem::remove(data.Path() / "eng.traineddata");
  // With eng gone, the default is expected to be the first remaining language.
  EXPECT_EQ(text_recognition::DefaultLanguage(data.Path()), "chi_sim");
  EXPECT_TRUE(InstalledLanguages(data.Path() / "nothing-here").empty());
  EXPECT_EQ(text_recognition::DefaultLanguage(data.Path() / "nothing-here"), "");
}

TEST(InstalledLanguages, TessdataPrefixWhenItNamesAFolder) {
  const char* before = std::getenv("TESSDATA_PREFIX");
  // The variable is saved here and restored after the checks, so later tests see the value they
  // started with.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  text_recognition_test::PageFolder data;
  ::setenv("TESSDATA_PREFIX", data.Path().c_str(), 1);
  EXPECT_EQ(text_recognition::TessdataFolder(), data.Path());
  ::setenv("TESSDATA_PREFIX", (data.Path() / "missing").c_str(), 1);
  // A prefix naming a folder that does not exist is expected to be ignored, giving the same folder
  // as no prefix at all.
  const std::filesystem::path packaged = text_recognition::TessdataFolder();
  ::unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(packaged, text_recognition::TessdataFolder());
  if (saved) ::setenv("TESSDATA_PREFIX", saved->c_str(), 1);
  // What scripts/install-deps installs.
  ASSERT_FALSE(InstalledLanguages().empty());
  EXPECT_EQ(InstalledLanguages().front(), "eng");
}

}  // namespace
