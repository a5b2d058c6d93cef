// "Onetap.pkl": the 51 values in order, read and written by python3's pickle as a peer,
// short and damaged files, and the settings tab's own reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "onetap/onetap_settings.h"
#include "onetap/run_commands_model.h"
#include "tests/onetap/temp_folder.h"

namespace {

using onetap::OnetapSettings;
using onetap::SettingValue;

// Runs python3 with a script; returns its standard output.
std::string RunPython(const std::string& script, const std::filesystem::path& folder) {
  // The script goes into a file in the test folder rather than onto the command line, so its
  // quotes and newlines need no shell escaping.
  std::filesystem::path file = folder / "peer.py";
  std::ofstream(file) << script;
  // Standard error is merged into the output, so a python traceback lands in the returned text and
  // makes any exact comparison with an expected output fail with the message visible.
  std::string command = "python3 " + file.string() + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // This text matches no expected output, so a missing interpreter fails the calling assertion
  // rather than passing.
  if (!pipe) return "cannot start python3";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The exit status is not looked at; callers judge success only by what was printed, which is why
  // the scripts end with print('ok') or a known result.
  pclose(pipe);
  return output;
}

// The python literal list of a settings file's 51 values.
std::string PythonValues(const OnetapSettings& s) {
  // Builds a python list literal of the 51 values in file order: values 1 to 10, then 11 to 29
  // from the first loop, value 30 (imageFilePrefs), then 31 to 51 from the second loop.
  std::ostringstream out;
  out << "[";
  bool first = true;
  // Strings are only wrapped in single quotes, not escaped, so values passed here must hold no
  // quote or backslash; the sample values keep to that.
  auto text = [](const std::string& t) { return "'" + t + "'"; };
  auto add = [&](const std::string& literal) {
    out << (first ? "" : ", ") << literal;
    first = false;
  };
  // Each variant alternative maps to its python literal: string to quoted text, int64 to digits,
  // bool to True or False, and anything else to None.
  auto value = [&](const SettingValue& v) {
    if (auto* t = std::get_if<std::string>(&v)) return text(*t);
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v)) return std::string(*b ? "True" : "False");
    return std::string("None");
  };
  add(text(s.scannerName)); add(text(s.dot)); add(text(s.domain)); add(text(s.filename));
  add(text(s.outputDestination)); add(value(s.dpi)); add(value(s.colorMode)); add(value(s.skipBlankPages));
  add(value(s.scanSide)); add(text(s.ocpName));
  for (const SettingValue* v : {&s.ecdo, &s.ecdoAggressiveness, &s.autoStart, &s.brightness,
                                &s.brightnessAggressiveness, &s.balance, &s.balanceAggressiveness, &s.boldness,
                                &s.boldnessAggressiveness, &s.smoothing, &s.smoothingAggressiveness,
                                &s.binarization, &s.maxDocLength, &s.brightnessContrast, &s.balanceRed,
                                &s.balanceGreen, &s.balanceBlue, &s.binarizationContrast, &s.outputType})
    add(value(*v));
  add(text(s.imageFilePrefs));
  // Values 31 to 51; holeFill is value 42, index 41 in python, whose type the first test checks.
  for (const SettingValue* v :
       {&s.multifeedSensitivity, &s.multifeedResponse, &s.postScanRotation, &s.edgeFill, &s.scanSource,
        &s.skipBlankPagesContent, &s.imageBorder, &s.documentFeederTimeout, &s.documentFeederTimeoutResponse,
        &s.transportHandling, &s.jpegQuality, &s.holeFill, &s.croppingMode, &s.croppingImage, &s.imageOffsetX,
        &s.imageOffsetY, &s.imageWidth, &s.imageHeight, &s.colorSharpen, &s.colorBrightness, &s.colorContrast})
    add(value(*v));
  out << "]";
  return out.str();
}

// Settings whose every value differs from its start value, with each kind represented.
OnetapSettings SampleSettings() {
  // Starts from the default settings, so any field not assigned below keeps its start value.
  OnetapSettings s;
  s.scannerName = "127.0.0.1:8080";
  // The start values of dot and domain are '.' and 'trevalon.example' (see the fresh-run test), so
  // emptying them checks that empty strings travel through the file.
  s.dot = "";
  s.domain = "";
  // A non-ASCII letter checks that text reads back unchanged both by python and by the reader.
  s.filename = "scan-%T-é-";
  s.outputDestination = "/tmp/out folder";
  // dpi, colorMode and scanSide hold strings in the variant, the same kind the start values use
  // ('300' for dpi).
  s.dpi = std::string("600");
  s.colorMode = std::string("color_bw");
  s.skipBlankPages = false;
  s.scanSide = std::string("Duplex");
  s.ocpName = "Front Desk";
  s.ecdoAggressiveness = std::int64_t{-5};
  s.autoStart = std::int64_t{1};
  s.maxDocLength = std::int64_t{300};
  s.balanceRed = std::int64_t{70000};        // BININT range
  s.balanceGreen = std::int64_t{1} << 40;    // LONG1 range
  s.balanceBlue = std::int64_t{200};         // BININT1 range
  s.imageFilePrefs = "View";
  s.skipBlankPagesContent = std::int64_t{12};
  s.documentFeederTimeout = std::string();
  // As a bool, holeFill must come back to python as bool, not as the integer 1.
  s.holeFill = true;
  s.colorSharpen = std::string("Normal");
  s.colorContrast = std::int64_t{-100};
  return s;
}

// Each test gets its own temporary folder; Path() names the settings file in it, which no test
// creates before writing.
class OnetapSettingsFile : public ::testing::Test {
 protected:
  onetap_test::TempFolder folder_;
  std::string Path() const { return (folder_.path / "Onetap.pkl").string(); }

  // Python that reads every value of the file into `values`.
  std::string LoadValues() const {
    // The file is a run of separate pickles, one per value, so this loads them one by one until
    // EOFError; callers append their own print lines.
    return "import pickle\n"
           "values = []\n"
           "with open('" + Path() + "', 'rb') as f:\n"
           "    while True:\n"
           "        try: values.append(pickle.load(f))\n"
           "        except EOFError: break\n";
  }

  // Appends one more pickle, the string 'yes', after whatever the file holds, giving a trailing
  // value where a bool flag would be expected.
  void AppendValueThatIsNoFlag() {
    ASSERT_EQ(RunPython("import pickle\nwith open('" + Path() + "', 'ab') as f: pickle.dump('yes', f, protocol=2)\n"
                        "print('ok')\n",
                        folder_.path),
              "ok\n");
  }
};

TEST_F(OnetapSettingsFile, FiftyOneValuesReadByPythonInOrder) {
  OnetapSettings s = SampleSettings();
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
  std::string out = RunPython(
      "import pickle\n"
      "values = []\n"
      "with open('" + Path() + "', 'rb') as f:\n"
      "    while True:\n"
      "        try: values.append(pickle.load(f))\n"
      "        except EOFError: break\n"
      "print(len(values))\n"
      "print(values == " + PythonValues(s) + ")\n"
      "print([type(v).__name__ for v in values][7], [type(v).__name__ for v in values][41])\n",
      folder_.path);
  // values == treats True as equal to 1, so the types of values 8 and 42 (indices 7 and 41) are
  // printed separately to prove they are real bools.
  EXPECT_EQ(out, "51\nTrue\nbool bool\n");
}

TEST_F(OnetapSettingsFile, StartValuesAsAFreshRunWritesThem) {
  // Only the output folder is set, since its start value is the current working folder (see the
  // run panel test) and would make the expected text vary.
  OnetapSettings s;
  s.outputDestination = "/work";
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
  // The script lists the 1-based positions holding 57005, then prints values 1 to 10 and values 29
  // and 30 (python slice 28:30).
  std::string out = RunPython(
      "import pickle\n"
      "values = []\n"
      "with open('" + Path() + "', 'rb') as f:\n"
      "    while True:\n"
      "        try: values.append(pickle.load(f))\n"
      "        except EOFError: break\n"
      "print([i + 1 for i, v in enumerate(values) if v == 57005])\n"
      "print(values[:10], values[28:30])\n",
      folder_.path);
  // Value 8 starts as the integer 0, not False, and dpi as the string '300'; values 29 and 30 are
  // outputType 'Images' and imageFilePrefs 'Save Only'.
  EXPECT_EQ(out,
            "[12, 15, 17, 19, 21, 23, 24, 25, 26, 27, 28]\n"
            "['tv5000-00000000', '.', 'trevalon.example', 'image-%T-', '/work', '300', '', 0, '', 'Trevalon'] "
            "['Images', 'Save Only']\n");
}

// Python writes the file (in several pickle protocols); we read every value back.
TEST_F(OnetapSettingsFile, FileWrittenByPythonReadsBack) {
  OnetapSettings expected = SampleSettings();
  // The reader has to accept protocol 0, the text form, as well as the binary protocols 2 and 4
  // and the running python's newest one.
  for (const char* protocol : {"0", "2", "4", "pickle.HIGHEST_PROTOCOL"}) {
    SCOPED_TRACE(protocol);
    std::string out = RunPython(
        "import pickle\n"
        "with open('" + Path() + "', 'wb') as f:\n"
        "    for v in " + PythonValues(expected) + ": pickle.dump(v, f, protocol=" + protocol + ")\n"
        "print('ok')\n",
        folder_.path);
    ASSERT_EQ(out, "ok\n");
    OnetapSettings read;
    onetap::SettingsReadResult result = onetap::ReadOnetapSettings(Path(), read);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.valuesRead, 51);
    // Comparing the encoded forms of both settings checks every field at once, including the
    // variant kinds, without listing them.
    EXPECT_EQ(onetap::EncodeOnetapSettings(read), onetap::EncodeOnetapSettings(expected));
  }
}

TEST_F(OnetapSettingsFile, ShortOrDamagedFilesKeepTheValuesBeforeTheDamage) {
  struct Case {
    const char* name;
    std::string script;  // writes the file with python3
    int valuesRead;
  };
  // Eleven values in file order; value 8 is the integer 1, and value 11 'NEXT' is where the damage
  // goes in three of the cases.
  const std::string head =
      "import pickle, os\n"
      "vals = ['10.1.2.3', '', '', 'pre-', '/dest', '1200', 'Color', 1, 'Duplex', 'Desk', 'NEXT']\n"
      "f = open('" + Path() + "', 'wb')\n";
  // A file of only ten values, a cut value 11 and a pickled function reference as value 11 all
  // leave 10 values read; an integer at value 4, where text belongs, leaves 3.
  const Case cases[] = {
      {"ten values", head + "for v in vals[:10]: pickle.dump(v, f, protocol=2)\n", 10},
      {"cut inside value 11", head + "for v in vals: pickle.dump(v, f, protocol=2)\n"
                                      "f.flush(); f.truncate(f.tell() - 3)\n", 10},
      {"code in value 11", head + "for v in vals[:10]: pickle.dump(v, f, protocol=2)\n"
                                   "pickle.dump(os.getcwd, f, protocol=2)\n", 10},
      {"a number where the prefix belongs", head + "for v in vals[:3] + [7] + vals[4:]: "
                                                    "pickle.dump(v, f, protocol=2)\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunPython(c.script + "f.close()\nprint('ok')\n", folder_.path), "ok\n");
    OnetapSettings s;
    onetap::SettingsReadResult result = onetap::ReadOnetapSettings(Path(), s);
    // fileExisted stays true when reading fails, and every case, even a clean file of only ten
    // values, gives a non-empty error.
    EXPECT_TRUE(result.fileExisted);
    EXPECT_EQ(result.valuesRead, c.valuesRead);
    EXPECT_NE(result.error, "");
    EXPECT_EQ(s.scannerName, "10.1.2.3");
    EXPECT_EQ(s.filename, c.valuesRead > 3 ? "pre-" : "image-%T-");
    EXPECT_EQ(s.ocpName, c.valuesRead >= 10 ? "Desk" : "Trevalon");
    // With 3 values read, the integer at value 4 stops the reader, so dpi and ocpName keep their
    // start values '300' and 'Trevalon' though values 6 and 10 in the file are whole.
    EXPECT_EQ(s.dpi, SettingValue(std::string(c.valuesRead >= 10 ? "1200" : "300")));
    // Value 11 is never taken in any case, so ecdo and ecdoAggressiveness keep their start values;
    // value 30 is never reached, so imageFilePrefs stays 'Save Only'.
    EXPECT_EQ(s.ecdo, SettingValue(std::string()));                // value 11 never taken
    EXPECT_EQ(s.ecdoAggressiveness, SettingValue(onetap::UNSET_NUMBER));
    EXPECT_EQ(s.imageFilePrefs, "Save Only");

    onetap::SettingsTabValues tab;
    // A non-default folder shows that the tab reader leaves a field as it was when its value is
    // not taken: '/dest' comes from value 5 only when more than 3 values were read.
    tab.outputDestination = "/start";
    onetap::ReadSettingsTabValues(Path(), tab);
    EXPECT_EQ(tab.filename, c.valuesRead > 3 ? "pre-" : "image-%T-");
    EXPECT_EQ(tab.outputDestination, c.valuesRead > 3 ? "/dest" : "/start");
    EXPECT_EQ(tab.ocpName, c.valuesRead >= 10 ? "Desk" : "Trevalon");
  }
}

TEST_F(OnetapSettingsFile, SettingsTabReaderTakesValuesFourFiveAndTen) {
  OnetapSettings s = SampleSettings();
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
  onetap::SettingsTabValues tab;
  // From a whole file the tab reader takes only values 4, 5 and 10 (filename, output folder,
  // ocpName), with no error.
  onetap::SettingsReadResult result = onetap::ReadSettingsTabValues(Path(), tab);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(tab.filename, "scan-%T-é-");
  EXPECT_EQ(tab.outputDestination, "/tmp/out folder");
  EXPECT_EQ(tab.ocpName, "Front Desk");

  onetap::SettingsTabValues none;
  none.outputDestination = "/here";
  // A missing file is reported as not existing and leaves the preset folder untouched.
  result = onetap::ReadSettingsTabValues((folder_.path / "missing.pkl").string(), none);
  EXPECT_FALSE(result.fileExisted);
  EXPECT_EQ(none.outputDestination, "/here");
}

TEST_F(OnetapSettingsFile, UnknownImagePreferenceReadsAsSaveOnly) {
  OnetapSettings s;
  s.imageFilePrefs = "Print";  // not one of the three
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error));
  OnetapSettings read;
  // The preset 'View' shows that the reader overwrites the field with 'Save Only' rather than
  // keeping what it had, and that an unknown preference is no error.
  read.imageFilePrefs = "View";
  EXPECT_EQ(onetap::ReadOnetapSettings(Path(), read).error, "");
  EXPECT_EQ(read.imageFilePrefs, "Save Only");
}

// The run panel: start values, the file read at construction, Apply writes at once.
TEST_F(OnetapSettingsFile, RunPanelLoadsAtStartAndWritesOnApply) {
  // The error_code overload keeps current_path from throwing; the fresh panel's output folder is
  // compared with it.
  std::error_code ec;
  {
    // The inner scope destroys the first panel before the second one reads the file.
    onetap::RunCommandsModel fresh(Path());
    OnetapSettings s = fresh.Settings();
    EXPECT_EQ(s.scannerName, "tv5000-00000000");
    EXPECT_EQ(s.outputDestination, std::filesystem::current_path(ec).string());
    EXPECT_FALSE(std::filesystem::exists(Path()));  // nothing writes it but Apply and close
    // The second panel built on the same path finds these three values, so SetSettings wrote the
    // file.
    fresh.SetSettings("Desk", "p-%T-", "/data/scans");
  }
  onetap::RunCommandsModel again(Path());
  OnetapSettings s = again.Settings();
  EXPECT_EQ(s.ocpName, "Desk");
  EXPECT_EQ(s.filename, "p-%T-");
  EXPECT_EQ(s.outputDestination, "/data/scans");

  // A file that cannot be written: the panel goes on, the failure is only reported.
  onetap::RunCommandsModel nowhere((folder_.path / "missing" / "Onetap.pkl").string());
  // The parent folder does not exist, so saving fails and SaveConfig returns false, while
  // constructing the panel did not fail.
  EXPECT_FALSE(nowhere.SaveConfig());
}

// "Save Job as One PDF" is a 52nd value, written only when on: python sees the 51 values
// unchanged before it, a file of 51 values reads as off, and a damaged 52nd value is reported.
TEST_F(OnetapSettingsFile, SaveJobAsPdfIsAFiftySecondValue) {
  OnetapSettings s = SampleSettings();
  s.saveJobAsPdf = true;
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
  const std::string load = LoadValues();
  // values[51] is True tests identity, so an integer 1 there would fail where == would pass.
  EXPECT_EQ(RunPython(load + "print(len(values), values[:51] == " + PythonValues(s) + ", values[51] is True)\n",
                      folder_.path),
            "52 True True\n");
  OnetapSettings read;
  onetap::SettingsReadResult result = onetap::ReadOnetapSettings(Path(), read);
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(read.saveJobAsPdf);

  // Off: the file is the 51 values alone, and reading it turns the option off.
  s.saveJobAsPdf = false;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
  EXPECT_EQ(RunPython(load + "print(len(values))\n", folder_.path), "51\n");
  result = onetap::ReadOnetapSettings(Path(), read);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.valuesRead, 51);
  EXPECT_FALSE(read.saveJobAsPdf);

  // A 52nd value that is no flag: the 51 stand, the option stays off, the damage is said.
  AppendValueThatIsNoFlag();
  // Fresh defaults, so no field left from the previous read can pass for a value read now.
  read = OnetapSettings();
  result = onetap::ReadOnetapSettings(Path(), read);
  EXPECT_NE(result.error, "");
  // The 51 values before the bad one still count as read; the error comes from value 52 alone.
  EXPECT_EQ(result.valuesRead, 51);
  EXPECT_EQ(read.ocpName, "Front Desk");
  EXPECT_FALSE(read.saveJobAsPdf);
}

// "Make PDF Searchable" is a 53rd value, written only when on, and then after a 52nd whatever
// that holds; a file without it reads as off, and so does a 53rd value that is no flag.
TEST_F(OnetapSettingsFile, MakePdfSearchableIsAFiftyThirdValue) {
  const std::string load = LoadValues();
  OnetapSettings s = SampleSettings();
  std::string error;
  // With makePdfSearchable on, a 52nd value is written even when the PDF option is off, then as
  // False, so the searchable flag always sits at value 53.
  for (const bool pdf : {false, true}) {
    s.saveJobAsPdf = pdf;
    s.makePdfSearchable = true;
    ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
    EXPECT_EQ(RunPython(load + "print(len(values), values[:51] == " + PythonValues(s) + ", values[51:])\n",
                        folder_.path),
              std::string("53 True [") + (pdf ? "True" : "False") + ", True]\n");
    OnetapSettings read;
    EXPECT_EQ(onetap::ReadOnetapSettings(Path(), read).error, "");
    EXPECT_EQ(read.saveJobAsPdf, pdf);
    EXPECT_TRUE(read.makePdfSearchable);
  }

  // The PDF alone: 52 values, and reading them turns the searchable option off.
  s.makePdfSearchable = false;
  ASSERT_TRUE(onetap::WriteOnetapSettings(Path(), s, error)) << error;
  EXPECT_EQ(RunPython(load + "print(len(values))\n", folder_.path), "52\n");
  OnetapSettings read;
  // Preset to true, so the false afterwards must come from reading a 52-value file.
  read.makePdfSearchable = true;
  onetap::SettingsReadResult result = onetap::ReadOnetapSettings(Path(), read);
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(read.saveJobAsPdf);
  EXPECT_FALSE(read.makePdfSearchable);

  // A 53rd value that is no flag: the others stand, the option is off, the damage is said.
  AppendValueThatIsNoFlag();
  read = OnetapSettings();
  result = onetap::ReadOnetapSettings(Path(), read);
  EXPECT_NE(result.error, "");
  // Value 52 is a good True, so 52 values are read and only value 53 is reported.
  EXPECT_EQ(result.valuesRead, 52);
  EXPECT_TRUE(read.saveJobAsPdf);
  EXPECT_FALSE(read.makePdfSearchable);
}

TEST_F(OnetapSettingsFile, ApplyTakesOverTheJobPdfOptions) {
  {
    onetap::RunCommandsModel panel(Path());
    EXPECT_FALSE(panel.Settings().saveJobAsPdf);
    EXPECT_FALSE(panel.Settings().makePdfSearchable);
    // The five-argument SetSettings also sets both PDF options; the three-argument form in the
    // next block leaves them as loaded.
    panel.SetSettings("Desk", "p-%T-", "/data/scans", true, true);
  }
  {
    onetap::RunCommandsModel panel(Path());
    EXPECT_TRUE(panel.Settings().saveJobAsPdf);
    EXPECT_TRUE(panel.Settings().makePdfSearchable);
    panel.SetSettings("Desk", "q-%T-", "/data/scans");  // the options left as they are
  }
  onetap::RunCommandsModel panel(Path());
  EXPECT_TRUE(panel.Settings().saveJobAsPdf);
  EXPECT_TRUE(panel.Settings().makePdfSearchable);
  // The new filename shows that the second Apply wrote the file, so the options still true were
  // written again rather than left from the first file.
  EXPECT_EQ(panel.Settings().filename, "q-%T-");
}

}  // namespace
