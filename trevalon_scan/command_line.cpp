/*
 * Parses the program's arguments with CLI11 into a CommandLine, then checks what the parser
 * cannot: the address, --set pairs, durations, the page limit, the name pattern, the folder and
 * the recognition language. Each failed check goes through usageError, which writes the message to
 * console.err, clears the command line and sets the usage exit code. Help and version end with no
 * command line and exit code 0, unless printing them fails. parsed.json and parsed.command are
 * filled in as they become known, so a failure still reports them.
 */
#include "trevalon_scan/command_line.h"

#include <algorithm>
#include <cmath>

#include <CLI/CLI.hpp>

#include "scanner_api/outside_numbers.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/terminal_text.h"

#include "text_recognition/installed_languages.h"

#ifndef TREVALON_SCAN_VERSION
// The version shown when the build defines none.
#define TREVALON_SCAN_VERSION "1.0"
#endif

namespace trevalon_scan {
namespace {

// Shown by the parser above the option list; kFooter follows it in --help.
const char* const kDescription =
    "Scan from a Trevalon network scanner through its web API, from a script or a terminal.\n"
    "ADDRESS is the scanner's host name or IP address, with an optional :PORT.";

const char* const kFooter =
    "Options of scan:\n"
    "  --set NAME=VALUE   a setting for this job, checked against every list or range the\n"
    "                     scanner gives for it before anything is sent; may be given many times\n"
    "  --settings FILE    take the address (when ADDRESS is left out) and the \"Configuration\"\n"
    "                     of a Capform settings.json (\"-\": standard input); --set overrides it\n"
    "  --out DIR          folder for the pages, made and tried for writing once every other\n"
    "                     check has passed (default: the current folder)\n"
    "  --name PATTERN     file name pattern; %T is the job's time stamp, %d the page number\n"
    "                     (required); default image-%T-%d\n"
    "  --pdf              also write the job as one PDF: the pattern without %d, then .pdf\n"
    "  --ocr[=LANG]       also make that PDF searchable (implies --pdf): the text of each\n"
    "                     page is recognised in LANG and laid invisibly over the page, so\n"
    "                     that a viewer finds, selects and copies it; LANG is an installed\n"
    "                     tesseract language (Debian: tesseract-ocr-LANG), several joined as\n"
    "                     eng+deu; default eng, else the first installed. Ctrl+C meanwhile\n"
    "                     keeps the PDF without text\n"
    "  --metadata         also save each page's metadata as NAME.json\n"
    "  --wait SECONDS     wait while the scanner is busy (its status asked once a second)\n"
    "                     before the session begins, instead of failing at once\n"
    "  --timeout SECONDS  time limit for the whole scan: when it is reached the scan stops as\n"
    "                     on SIGTERM (every page the scanner reports is saved, the session ended);\n"
    "                     a recognition still under way (--ocr) stops too\n"
    "  --max-pages N      stop the scan once N pages are saved (pages the scanner has already\n"
    "                     scanned by then are saved too)\n"
    "  --dry-run          print the configuration the scan would send, and send nothing but\n"
    "                     the capabilities request\n"
    "\n"
    "Options of recover (trevalon-scan [ADDRESS] recover):\n"
    "  --out DIR          the folder of the interrupted scans (default: the current folder);\n"
    "                     each session note there (trevalon-session-ID.json) names its scanner,\n"
    "                     session, time stamp and name pattern; with ADDRESS only notes of that\n"
    "                     scanner are taken\n"
    "\n"
    "Options of every command:\n"
    "  --connect-timeout SECONDS  limit for connecting to the scanner, for each request\n"
    "                     (default 7)\n"
    "  --json             write one JSON document on standard output, also when the command\n"
    "                     fails (its format: share/trevalon-scan/trevalon-scan.schema.json)\n"
    "  -q, --quiet        write nothing but errors and stop notes\n"
    "\n"
    "A scan writes one line per saved page and a summary on standard output; on a terminal\n"
    "(TERM not dumb) its progress is one line redrawn in place on standard error. Ctrl+C (or\n"
    "SIGTERM, SIGHUP) stops the scan and still saves every page the scanner reports before the\n"
    "session is ended; a second Ctrl+C ends the session at once. A page is deleted from the\n"
    "scanner only once its file is complete.\n"
    "\n"
    "While its session is open a scan keeps a note beside its pages. When a page cannot be\n"
    "written (a full disk, a read-only or vanished folder) the scan stops the scanner, leaves\n"
    "the session open with the pages not saved, says so on standard error (also with --quiet)\n"
    "and exits with 7. After the fault is mended, or after a crash or kill, run\n"
    "'trevalon-scan recover --out DIR': for each note in DIR it fetches, saves and deletes the\n"
    "pages still on the scanner (never replacing a file), ends the session and removes the note.\n"
    "\n"
    "Exit status:\n"
    "  0    done; a scan saved every page (also when stopped by --max-pages)\n"
    "  2    usage error: the command line, a --set value, the --settings file or --out\n"
    "  3    no answer from the scanner\n"
    "  4    the scanner reported an error (or sent a reply that could not be used)\n"
    "  5    pages were not saved (or the PDF was not written, or not made searchable)\n"
    "  6    --wait ran out while the scanner was still busy\n"
    "  7    pages could not be written to disk; they are still on the scanner, in a session\n"
    "       left open for 'trevalon-scan recover' (in place of 5 for those pages)\n"
    "  124  --timeout ran out; every page the scanner reported was saved\n"
    "  130  stopped by Ctrl+C after every page the scanner reported was saved (143: SIGTERM,\n"
    "       129: SIGHUP); the program then ends by that signal, as the shell reports it\n"
    "When several apply, the lowest number is returned.\n"
    "\n"
    "Examples:\n"
    "  trevalon-scan 192.168.1.40 status\n"
    "\n"
    "  trevalon-scan scanner.example.org options --json\n"
    "\n"
    "  trevalon-scan 192.168.1.40 scan --set DPI=300 --set ColorMode=Gray --out ~/scans --pdf\n"
    "\n"
    "  trevalon-scan recover --out ~/scans\n"
    "\n"
    "  trevalon-scan 192.168.1.40 scan --wait 600 --timeout 900 --json --out /srv/scans";

// Plain substring test.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether --json stands among the arguments (before "--"), for the document of a usage error
// found before the parser has read it.
bool JsonAsked(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--json") return true;
  }
  return false;
}

// The largest number of seconds any duration option takes, about eleven and a half days.
constexpr double kMaxSeconds = 1000000;

// Why --ocr cannot be used as given, or "" with `language` set to the one to use.
std::string OcrLanguageProblem(const std::string& given, std::string& language) {
  // Reads the default tessdata folder; an empty list gets its own message before the language is
  // looked at.
  const std::vector<std::string> installed = text_recognition::InstalledLanguages();
  if (installed.empty())
    return "--ocr: no text recognition language is installed (Debian: tesseract-ocr-eng, for example)";
  // --ocr given without a value leaves `given` empty, so the default language is used.
  language = given.empty() ? text_recognition::DefaultLanguage() : given;
  if (text_recognition::LanguageInstalled(language)) return "";
  std::string names;
  // Builds "eng, deu" from the sorted list, English first.
  for (const std::string& name : installed) names += (names.empty() ? "" : ", ") + name;
  return "--ocr=" + TerminalText(given) + ": no such text recognition language is installed; installed: " + names;
}

}  // namespace

std::string CommandName(Command command) {
  switch (command) {
    case Command::Status:
      return "status";
    case Command::Options:
      return "options";
    case Command::Scan:
      return "scan";
    case Command::Recover:
      return "recover";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

std::string VersionText() { return std::string("trevalon-scan ") + TREVALON_SCAN_VERSION; }

bool SplitSetting(const std::string& pair, std::string& name, std::string& value) {
  const auto equals = pair.find('=');
  // Splits at the first '=': "A=b=c" gives name "A" and value "b=c". "=300" is rejected for its
  // empty name; "DPI=" is accepted with an empty value.
  if (equals == std::string::npos || equals == 0) return false;
  name = pair.substr(0, equals);
  value = pair.substr(equals + 1);
  return true;
}

std::string PatternProblem(const std::string& pattern) {
  if (pattern.empty()) return "the file name pattern is empty";
  // Without the page number every page would overwrite the one before.
  if (!Contains(pattern, "%d")) return "the file name pattern must contain %d, the page number";
  if (Contains(pattern, "/")) return "the file name pattern must not contain \"/\"; use --out for the folder";
  return "";
}

std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
  // Digits, at most one point; no sign, exponent, "inf" or "nan".
  const auto point = text.find('.');
  // substr(0, npos) takes the whole text when there is no point.
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto allDigits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // "." alone is rejected; "5." reads as 5 and ".5" as 0.5.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // At most seven whole digits keeps stod far from overflow. Even 9999999 is still rejected below
  // as over the limit.
  if (!allDigits(whole) || !allDigits(fraction) || whole.size() > 7) return std::nullopt;
  double seconds = whole.empty() ? 0 : std::stod(whole);
  double scale = 0.1;
  // Only the first three fraction digits count: "2.5019" adds 0.5, 0.0 and 0.001 to 2, giving 2501
  // ms once rounded. llround absorbs the floating error of sums like 2500.9999.
  for (std::size_t i = 0; i < fraction.size() && i < 3; ++i, scale /= 10) seconds += (fraction[i] - '0') * scale;
  // "1000000.5" is over the limit and rejected.
  if (seconds > kMaxSeconds) return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, Console& console) {
  ParsedCommandLine parsed;
  parsed.json = JsonAsked(args);
  // Returns a copy of `parsed` after the reset, so the caller sees no command line.
  const auto usageError = [&](const std::string& problem) {
    parsed.commandLine.reset();
    parsed.exitCode = EXIT_USAGE;
    parsed.error = problem;
    console.err << "trevalon-scan: " << problem << "\n"
                << "Try 'trevalon-scan --help' for more information.\n";
    return parsed;
  };

  CLI::App app{kDescription, "trevalon-scan"};
  app.footer(kFooter);
  app.set_version_flag("--version", VersionText(), "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");
  // Exactly one command, so exactly one of the parsed() tests below holds.
  app.require_subcommand(1, 1);

  CommandLine line;
  std::string connectTimeout, timeout, wait, maxPages;
  app.add_option("ADDRESS", line.address, "the scanner's address (host or IP, optional :PORT)");
  app.add_flag("--json", line.json, "write the result as one JSON document on standard output");
  app.add_flag("-q,--quiet", line.quiet, "write nothing but errors and stop notes");
  app.add_option("--connect-timeout", connectTimeout, "limit for connecting to the scanner, per request")
      ->type_name("SECONDS");

  CLI::App* status = app.add_subcommand("status", "the scanner's status and meters");
  CLI::App* options = app.add_subcommand("options", "every setting the scanner offers");
  CLI::App* scan = app.add_subcommand("scan", "one whole scan job");
  CLI::App* recover = app.add_subcommand("recover", "fetch the pages of interrupted scans in --out");
  for (CLI::App* sub : {status, options, scan, recover}) {
    sub->fallthrough();  // --json, --quiet and --connect-timeout also after the command
    sub->set_help_flag("-h,--help", "print the help of this command and exit");
  }
  // take_all keeps every --set given instead of only the last.
  scan->add_option("--set", line.sets, "a setting for this job")->type_name("NAME=VALUE")->take_all();
  scan->add_option("--settings", line.settingsFile, "a Capform settings.json to replay (-: standard input)")
      ->type_name("FILE");
  scan->add_option("--out", line.outDir, "folder for the pages")->type_name("DIR");
  recover->add_option("--out", line.outDir, "folder of the interrupted scans' notes and pages")->type_name("DIR");
  scan->add_option("--name", line.namePattern, "file name pattern")->type_name("PATTERN");
  scan->add_flag("--pdf", line.pdf, "also write the job as one PDF");
  std::string ocr;
  CLI::Option* ocrOption =
      scan->add_option("--ocr", ocr, "also make the PDF searchable, in LANG")->type_name("[LANG]")->expected(0, 1);
  scan->add_flag("--metadata", line.metadata, "also save each page's metadata");
  scan->add_option("--wait", wait, "wait this long for a busy scanner")->type_name("SECONDS");
  scan->add_option("--timeout", timeout, "time limit for the whole scan")->type_name("SECONDS");
  scan->add_option("--max-pages", maxPages, "stop once this many pages are saved")->type_name("N");
  scan->add_flag("--dry-run", line.dryRun, "print the configuration, send nothing");

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    // exit() prints the help or version to console.out; only a non-zero result from printing
    // becomes a usage error.
    parsed.exitCode = app.exit(e, console.out, console.err) == 0 ? 0 : EXIT_USAGE;
    return parsed;
  } catch (const CLI::CallForVersion& e) {
    parsed.exitCode = app.exit(e, console.out, console.err) == 0 ? 0 : EXIT_USAGE;
    return parsed;
  } catch (const CLI::ParseError& e) {
    const std::string what = e.what();
    // CLI11's own message for a missing command is matched by text and replaced with one naming
    // the four commands.
    const bool noCommand = what.find("subcommand is required") != std::string::npos;
    return usageError(noCommand ? "expected one command: status, options, scan or recover" : TerminalText(what));
  }

  if (status->parsed()) line.command = Command::Status;
  if (options->parsed()) line.command = Command::Options;
  if (scan->parsed()) line.command = Command::Scan;
  if (recover->parsed()) line.command = Command::Recover;
  parsed.command = line.command;

  // recover needs no address, and neither does scan with --settings, whose file may supply it.
  if (line.address.empty() && line.command != Command::Recover &&
      !(line.command == Command::Scan && !line.settingsFile.empty())) {
    return usageError("the scanner's ADDRESS is missing");
  }
  // Only the NAME=VALUE form is checked here; the split parts are discarded.
  for (const std::string& pair : line.sets) {
    std::string name, value;
    if (!SplitSetting(pair, name, value)) return usageError("--set " + TerminalText(pair) + ": expected NAME=VALUE");
  }
  // Binds each option's text to its field by reference. --connect-timeout and --timeout must be
  // above 0, so "0.0004", which rounds to 0 ms, is rejected while --wait 0 passes.
  const struct {
    const char* option;
    const std::string& text;
    std::optional<std::chrono::milliseconds>& value;
    bool zeroAllowed;
  } durations[] = {{"--connect-timeout", connectTimeout, line.connectTimeout, false},
                   {"--timeout", timeout, line.timeout, false},
                   {"--wait", wait, line.wait, true}};
  for (const auto& d : durations) {
    if (d.text.empty()) continue;
    d.value = ParseSeconds(d.text);
    if (!d.value || (!d.zeroAllowed && d.value->count() == 0)) {
      return usageError(std::string(d.option) + " " + TerminalText(d.text) + ": expected a number of seconds " +
                        (d.zeroAllowed ? "from 0" : "above 0") + " to 1000000, such as 30 or 2.5");
    }
  }
  // An empty result from ParseWholeNumber is reported as needing a whole number from 1.
  if (!maxPages.empty()) {
    line.maxPages = scanner_api::ParseWholeNumber(maxPages, 1);
    if (!line.maxPages) return usageError("--max-pages " + TerminalText(maxPages) + ": expected a whole number from 1");
  }
  if (line.command == Command::Scan) {
    if (const std::string problem = PatternProblem(line.namePattern); !problem.empty()) return usageError(problem);
    // Catches an explicitly empty value such as --out "".
    if (line.outDir.empty()) return usageError("--out is empty");
  }
  if (line.command == Command::Recover && line.outDir.empty()) return usageError("--out is empty");
  // Checked last and only when --ocr appears, so the language folder is read only then. A
  // searchable PDF needs the PDF, hence pdf is switched on.
  if (ocrOption->count() > 0) {
    if (const std::string problem = OcrLanguageProblem(ocr, line.ocrLanguage); !problem.empty())
      return usageError(problem);
    line.pdf = true;
  }
  // The command line is set only once every check has passed.
  parsed.commandLine = line;
  return parsed;
}

}  // namespace trevalon_scan
