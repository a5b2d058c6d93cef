#include "trevalon_scan/command_line.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "trevalon_scan/exit_codes.h"

#ifndef TREVALON_SCAN_VERSION
#define TREVALON_SCAN_VERSION "1.0"
#endif

namespace trevalon_scan {
namespace {

const char* const kDescription =
    "Scan from a Trevalon network scanner through its web API, from a script or a terminal.\n"
    "ADDRESS is the scanner's host name or IP address, with an optional :PORT.";

const char* const kFooter =
    "Options of scan:\n"
    "  --set NAME=VALUE   a setting for this job, checked against the scanner's list or range\n"
    "                     before anything is sent; may be given many times\n"
    "  --settings FILE    take the address (when ADDRESS is left out) and the \"Configuration\"\n"
    "                     of a Capform settings.json; --set values override it\n"
    "  --out DIR          folder for the pages (made when missing; default: the current folder)\n"
    "  --name PATTERN     file name pattern; %T is the job's time stamp, %d the page number\n"
    "                     (required); default image-%T-%d\n"
    "  --pdf              also write the job as one PDF: the pattern without %d, then .pdf\n"
    "  --metadata         also save each page's metadata as NAME.json\n"
    "\n"
    "Without --json and --quiet, a scan shows its progress: one line updated in place on a\n"
    "terminal, otherwise one line per saved page. Ctrl+C (or SIGTERM, SIGHUP) stops the scan and\n"
    "still saves every page the scanner reports before the session is ended; a second Ctrl+C\n"
    "ends the session at once. A page is deleted from the scanner only once its file is complete.\n"
    "\n"
    "Exit status:\n"
    "  0    done; a scan saved every page\n"
    "  2    usage error: the command line, a --set value or the --settings file\n"
    "  3    no answer from the scanner\n"
    "  4    the scanner reported an error (or sent a reply that could not be used)\n"
    "  5    pages were not saved (or the PDF was not written)\n"
    "  130  stopped by Ctrl+C after every page the scanner reported was saved (143: SIGTERM,\n"
    "       129: SIGHUP); the program then ends by that signal, as the shell reports it\n"
    "When several apply, the lowest number is returned.\n"
    "\n"
    "Examples:\n"
    "  trevalon-scan 192.168.1.40 status\n"
    "\n"
    "  trevalon-scan scanner.example.org options --json\n"
    "\n"
    "  trevalon-scan 192.168.1.40 scan --set DPI=300 --set ColorMode=Gray --out ~/scans --pdf";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string VersionText() { return std::string("trevalon-scan ") + TREVALON_SCAN_VERSION; }

bool SplitSetting(const std::string& pair, std::string& name, std::string& value) {
  const auto equals = pair.find('=');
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

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, Console& console) {
  CLI::App app{kDescription, "trevalon-scan"};
  app.footer(kFooter);
  app.set_version_flag("--version", VersionText(), "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.require_subcommand(1, 1);

  CommandLine line;
  app.add_option("ADDRESS", line.address, "the scanner's address (host or IP, optional :PORT)");
  app.add_flag("--json", line.json, "write the result as one JSON document on standard output");
  app.add_flag("-q,--quiet", line.quiet, "write nothing but errors");

  CLI::App* status = app.add_subcommand("status", "the scanner's status and meters");
  CLI::App* options = app.add_subcommand("options", "every setting the scanner offers");
  CLI::App* scan = app.add_subcommand("scan", "one whole scan job");
  for (CLI::App* sub : {status, options, scan}) {
    sub->fallthrough();  // --json and --quiet also after the command
    sub->set_help_flag("-h,--help", "print the help of this command and exit");
  }
  scan->add_option("--set", line.sets, "a setting for this job")->type_name("NAME=VALUE")->take_all();
  scan->add_option("--settings", line.settingsFile, "a Capform settings.json to replay")->type_name("FILE");
  scan->add_option("--out", line.outDir, "folder for the pages")->type_name("DIR");
  scan->add_option("--name", line.namePattern, "file name pattern")->type_name("PATTERN");
  scan->add_flag("--pdf", line.pdf, "also write the job as one PDF");
  scan->add_flag("--metadata", line.metadata, "also save each page's metadata");

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return {std::nullopt, app.exit(e, console.out, console.err) == 0 ? 0 : EXIT_USAGE};
  } catch (const CLI::CallForVersion& e) {
    return {std::nullopt, app.exit(e, console.out, console.err) == 0 ? 0 : EXIT_USAGE};
  } catch (const CLI::ParseError& e) {
    const std::string what = e.what();
    const bool noCommand = what.find("subcommand is required") != std::string::npos;
    console.err << "trevalon-scan: " << (noCommand ? "expected one command: status, options or scan" : what) << "\n"
                << "Try 'trevalon-scan --help' for more information.\n";
    return {std::nullopt, EXIT_USAGE};
  }

  if (status->parsed()) line.command = Command::Status;
  if (options->parsed()) line.command = Command::Options;
  if (scan->parsed()) line.command = Command::Scan;

  std::string problem;
  if (line.address.empty() && !(line.command == Command::Scan && !line.settingsFile.empty())) {
    problem = "the scanner's ADDRESS is missing";
  }
  for (const std::string& pair : line.sets) {
    std::string name, value;
    if (problem.empty() && !SplitSetting(pair, name, value)) {
      problem = "--set " + pair + ": expected NAME=VALUE";
    }
  }
  if (problem.empty() && line.command == Command::Scan) problem = PatternProblem(line.namePattern);
  if (problem.empty() && line.command == Command::Scan && line.outDir.empty()) problem = "--out is empty";
  if (!problem.empty()) {
    console.err << "trevalon-scan: " << problem << "\n"
                << "Try 'trevalon-scan --help' for more information.\n";
    return {std::nullopt, EXIT_USAGE};
  }
  return {line, 0};
}

}  // namespace trevalon_scan
