/*
 * Tests command-line parsing without a scanner: ParseCommandLine runs on argument lists with a
 * console over string streams, and the tests check the parsed CommandLine's fields, the usage exit
 * code with its message on standard error, and help and version text on standard output.
 * ParseSeconds, SplitSetting and VersionText are tested directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "trevalon_scan/command_line.h"
#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan {
namespace {

// The parse result together with what parsing wrote to standard output and standard error.
struct Parsed {
  ParsedCommandLine result;
  std::string out, err;
};

// Standard input is empty and standard error is not a terminal.
Parsed Parse(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::istringstream in;
  Console console{in, out, err, false};
  // out and err are read only after ParseCommandLine has returned, since parsed is built first.
  Parsed parsed{ParseCommandLine(args, console), "", ""};
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLine, CommandsAndTheirOptions) {
  // Repeated --set options are kept in the order given.
  const Parsed scan = Parse({"127.0.0.7:8080", "scan", "--set", "DPI=300", "--set", "ColorMode=Gray", "--out",
                             "pages", "--name", "doc-%d", "--pdf", "--metadata", "--json"});
  ASSERT_TRUE(scan.result.commandLine) << scan.err;
  const CommandLine& line = *scan.result.commandLine;
  EXPECT_EQ(line.address, "127.0.0.7:8080");
  EXPECT_EQ(line.command, Command::Scan);
  EXPECT_EQ(line.sets, (std::vector<std::string>{"DPI=300", "ColorMode=Gray"}));
  EXPECT_EQ(line.outDir, "pages");
  EXPECT_EQ(line.namePattern, "doc-%d");
  EXPECT_TRUE(line.pdf && line.metadata && line.json);
  EXPECT_FALSE(line.quiet);
  EXPECT_EQ(line.ocrLanguage, "");

  // --ocr implies --pdf; without a language it takes English (which scripts/install-deps installs).
  for (const std::vector<std::string>& ocr : std::vector<std::vector<std::string>>{
           {"--ocr"}, {"--ocr=eng"}, {"--ocr", "eng"}, {"--ocr", "--quiet"}}) {
    std::vector<std::string> args{"127.0.0.7", "scan"};
    args.insert(args.end(), ocr.begin(), ocr.end());
    const Parsed parsed = Parse(args);
    ASSERT_TRUE(parsed.result.commandLine) << ocr[0] << "\n" << parsed.err;
    EXPECT_EQ(parsed.result.commandLine->ocrLanguage, "eng") << ocr[0];
    EXPECT_TRUE(parsed.result.commandLine->pdf) << ocr[0];
  }

  // --json and --quiet stand before or after the command alike.
  const Parsed status = Parse({"--quiet", "scanner.local", "status"});
  ASSERT_TRUE(status.result.commandLine);
  EXPECT_EQ(status.result.commandLine->command, Command::Status);
  EXPECT_TRUE(status.result.commandLine->quiet);
  const Parsed options = Parse({"scanner.local", "options", "--json"});
  ASSERT_TRUE(options.result.commandLine);
  EXPECT_EQ(options.result.commandLine->command, Command::Options);
  EXPECT_TRUE(options.result.commandLine->json);

  // The address may come from the settings file instead.
  const Parsed replay = Parse({"scan", "--settings", "settings.json"});
  ASSERT_TRUE(replay.result.commandLine) << replay.err;
  EXPECT_EQ(replay.result.commandLine->address, "");
  EXPECT_EQ(replay.result.commandLine->settingsFile, "settings.json");

  // Time limits in seconds as people write them; the connect limit for every command.
  const Parsed limits = Parse({"--connect-timeout", "0.25", "127.0.0.7", "scan", "--timeout", "90", "--wait", "0",
                               "--max-pages", "12", "--dry-run"});
  ASSERT_TRUE(limits.result.commandLine) << limits.err;
  const CommandLine& limited = *limits.result.commandLine;
  // "0.25" seconds is 250 ms; "90" below is 90000 ms.
  EXPECT_EQ(limited.connectTimeout, std::chrono::milliseconds(250));
  EXPECT_EQ(limited.timeout, std::chrono::milliseconds(90000));
  EXPECT_EQ(limited.wait, std::chrono::milliseconds(0));
  EXPECT_EQ(limited.maxPages, 12);
  EXPECT_TRUE(limited.dryRun);
  const Parsed plain = Parse({"127.0.0.7", "status", "--connect-timeout", "2.5"});
  ASSERT_TRUE(plain.result.commandLine) << plain.err;
  EXPECT_EQ(plain.result.commandLine->connectTimeout, std::chrono::milliseconds(2500));
  // The scan-only --timeout stays unset for status.
  EXPECT_FALSE(plain.result.commandLine->timeout);
}

TEST(CommandLine, SecondsAsPeopleWriteThem) {
  // Each text with the milliseconds ParseSeconds must give, or -1 where it must give nothing.
  const struct {
    const char* text;
    long long ms;  // -1: not seconds
  } cases[] = {{"30", 30000},   {"2.5", 2500}, {".5", 500},  {"0", 0},      {"1000000", 1000000000},
               {"0.0004", 0},   {"1000001", -1}, {"1e3", -1}, {"-1", -1}, {"inf", -1},
               {"", -1},        {".", -1},     {"1,5", -1},  {"5 ", -1}};
  for (const auto& c : cases) {
    const auto seconds = ParseSeconds(c.text);
    // An empty optional is counted as -1 so it can be compared with the table.
    EXPECT_EQ(seconds ? seconds->count() : -1, c.ms) << '"' << c.text << '"';
  }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrongOnStandardError) {
  // For every case: no command line, EXIT_USAGE, the quoted text somewhere on standard error and
  // nothing on standard output.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{}, "expected one command: status, options, scan or recover"},
      {{"127.0.0.7"}, "expected one command"},
      {{"status"}, "ADDRESS is missing"},
      {{"scan", "--out", "x"}, "ADDRESS is missing"},
      {{"127.0.0.7", "scan", "--set", "DPI"}, "--set DPI: expected NAME=VALUE"},
      {{"127.0.0.7", "scan", "--set", "=300"}, "--set =300: expected NAME=VALUE"},
      {{"127.0.0.7", "scan", "--name", "page"}, "must contain %d"},
      {{"127.0.0.7", "scan", "--name", "a/b-%d"}, "must not contain \"/\""},
      {{"127.0.0.7", "scan", "--out", ""}, "--out is empty"},
      {{"127.0.0.7", "scan", "--colour"}, "--colour"},
      {{"127.0.0.7", "status", "--pdf"}, "--pdf"},
      {{"127.0.0.7", "print"}, "expected one command"},
      {{"127.0.0.7", "scan", "--timeout", "0"}, "--timeout 0: expected a number of seconds above 0"},
      {{"127.0.0.7", "scan", "--wait", "soon"}, "--wait soon: expected a number of seconds from 0"},
      {{"--connect-timeout", "1e3", "127.0.0.7", "status"}, "--connect-timeout 1e3: expected a number of seconds"},
      {{"127.0.0.7", "scan", "--max-pages", "0"}, "--max-pages 0: expected a whole number from 1"},
      {{"127.0.0.7", "status", "--timeout", "5"}, "--timeout"},
      {{"127.0.0.7", "scan", "--ocr=xyz"}, "--ocr=xyz: no such text recognition language is installed; installed: eng"},
      {{"127.0.0.7", "scan", "--ocr", "eng+xyz"}, "--ocr=eng+xyz: no such text recognition language"},
      {{"127.0.0.7", "status", "--ocr"}, "--ocr"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Only for failure messages, to show which case failed.
    for (const auto& a : c.args) joined += a + " ";
    const Parsed parsed = Parse(c.args);
    EXPECT_FALSE(parsed.result.commandLine) << joined;
    EXPECT_EQ(parsed.result.exitCode, EXIT_USAGE) << joined;
    EXPECT_NE(parsed.err.find(c.said), std::string::npos) << joined << "\n" << parsed.err;
    EXPECT_EQ(parsed.out, "") << joined;
  }
}

TEST(CommandLine, AUsageErrorKnowsWhetherJsonWasAskedAndWhichCommand) {
  // When parsing fails, the result still says whether --json appeared anywhere and, where known,
  // which command was named.
  const struct {
    std::vector<std::string> args;
    bool json;
    std::optional<Command> command;
  } cases[] = {
      {{"--json", "scan", "--out", "x"}, true, Command::Scan},
      {{"127.0.0.7", "scan", "--colour", "--json"}, true, std::nullopt},
      {{"127.0.0.7", "options", "--pdf"}, false, std::nullopt},
      {{"status", "--json"}, true, Command::Status},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_FALSE(parsed.result.commandLine);
    EXPECT_EQ(parsed.result.exitCode, EXIT_USAGE);
    EXPECT_EQ(parsed.result.json, c.json) << c.args[0];
    EXPECT_EQ(parsed.result.command, c.command) << c.args[0];
    // The error recorded in the result is the same text that was written to standard error.
    EXPECT_NE(parsed.err.find(parsed.result.error), std::string::npos);
    EXPECT_FALSE(parsed.result.error.empty());
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndSucceed) {
  const Parsed help = Parse({"--help"});
  EXPECT_FALSE(help.result.commandLine);
  EXPECT_EQ(help.result.exitCode, 0);
  // The help must name every command and option and list the exit codes with their meanings.
  for (const char* part : {"Usage:", "status", "options", "scan", "--set NAME=VALUE", "--settings FILE", "--pdf", "--ocr[=LANG]",
                           "--wait SECONDS", "--timeout SECONDS", "--max-pages N", "--dry-run", "--connect-timeout",
                           "Exit status:", "  3    no answer from the scanner", "  5    pages were not saved",
                           "  6    --wait ran out", "  124  --timeout ran out"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.result.exitCode, 0);
  // --version prints exactly VersionText and a newline, and that text begins with "trevalon-scan
  // ".
  EXPECT_EQ(version.out, VersionText() + "\n");
  EXPECT_EQ(version.out.rfind("trevalon-scan ", 0), 0u);
}

TEST(CommandLine, SettingPairsSplitAtTheFirstEquals) {
  std::string name, value;
  // The split is at the first '=' only, so the value may itself contain '='.
  ASSERT_TRUE(SplitSetting("Label=a=b", name, value));
  EXPECT_EQ(name, "Label");
  EXPECT_EQ(value, "a=b");
  // An empty value is accepted, but a missing '=' or an empty name is rejected.
  ASSERT_TRUE(SplitSetting("ColorMode=", name, value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(SplitSetting("ColorMode", name, value));
  EXPECT_FALSE(SplitSetting("=Gray", name, value));
}

}  // namespace
}  // namespace trevalon_scan
