/*
 * Checks reading and writing of the five settings texts in a pickle file. The cases are a full
 * round trip, a missing file, a three-value file written by Python's pickle module, and a file
 * whose second value is an integer. A load returns how many texts it took and leaves every later
 * field as it was.
 */
#include <gtest/gtest.h>

#include "probex/probex_settings.h"
#include "client_common/settings_codec.h"
#include "tests/client_common/python_peer.h"

namespace {

using probex::ProbexSettings;
using probex_test::TempFolder;

TEST(ProbexSettings, RoundTripsTheFiveTexts) {
  TempFolder folder;
  const std::string path = folder.File("Probex.pkl");
  ProbexSettings written{"192.168.1.20", "", "", "scan-%T-", "/home/u/scans"};
  std::string error;
  ASSERT_TRUE(probex::SaveProbexSettings(path, written, error)) << error;
  ProbexSettings read;
  // The result is the count of texts read, not a success flag.
  EXPECT_EQ(probex::LoadProbexSettings(path, read), 5);
  EXPECT_EQ(read.scannerName, "192.168.1.20");
  EXPECT_EQ(read.dot, "");
  EXPECT_EQ(read.domain, "");
  EXPECT_EQ(read.filename, "scan-%T-");
  EXPECT_EQ(read.outputDestination, "/home/u/scans");
}

TEST(ProbexSettings, ShortOrDamagedFilesKeepTheRestAtDefaults) {
  TempFolder folder;
  const std::string path = folder.File("Probex.pkl");
  ProbexSettings settings;
  settings.outputDestination = "/work/dir";
  // A missing file reads nothing and returns 0, so the defaults and the destination set just above
  // are kept.
  EXPECT_EQ(probex::LoadProbexSettings(path, settings), 0) << "no file";
  EXPECT_EQ(settings.scannerName, probex::DEFAULT_SCANNER_NAME);

  // Three values written by Python: the address changes, prefix and destination stay.
  const auto made = probex_test::RunPython(folder, R"PY(
import pickle, sys
with open(sys.argv[1], "wb") as f:
    for v in ["127.0.0.1:8080", "", ""]:
        pickle.dump(v, f, protocol=2)
)PY",
                                           {path});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  // The file holds only three values, so the prefix keeps its default and the destination keeps
  // "/work/dir".
  EXPECT_EQ(probex::LoadProbexSettings(path, settings), 3);
  EXPECT_EQ(settings.scannerName, "127.0.0.1:8080");
  EXPECT_EQ(settings.dot, "");
  EXPECT_EQ(settings.domain, "");
  EXPECT_EQ(settings.filename, probex::DEFAULT_FILENAME_PREFIX);
  EXPECT_EQ(settings.outputDestination, "/work/dir");

  // A value that is not a text stops the reading there.
  std::string error;
  // The second value is an integer, so reading stops after the first text and the count is 1.
  ASSERT_TRUE(client_common::WritePickleFile(path, {std::string("scanner-a"), std::int64_t{1}, std::string("x")}, error));
  ProbexSettings other;
  EXPECT_EQ(probex::LoadProbexSettings(path, other), 1);
  EXPECT_EQ(other.scannerName, "scanner-a");
  // Dot and domain hold their defaults because the load never reached them.
  EXPECT_EQ(other.dot, ".");
  EXPECT_EQ(other.domain, probex::DEFAULT_DOMAIN);
}

}  // namespace
