#pragma once
// The end of a scan: the job's one PDF when asked for, and the summary, as the scan's members
// of the --json document or as closing lines for a person.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scanner_api/json_text.h"
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/command_result.h"
#include "trevalon_scan/console.h"

namespace trevalon_scan {

// One page the scanner scanned.
struct SummaryPage {
  long long number = 0;
  bool saved = false;
  std::string path;          // saved pages
  std::uintmax_t bytes = 0;  // saved pages
  std::string metadataPath;  // "" when none was saved
  std::string reason;        // pages not saved: why
};

struct SummaryPdf {
  bool asked = false;
  bool written = false;
  std::string path;
  std::size_t pages = 0;
  std::vector<std::string> leftOut;  // "PATH: reason"
  std::string error;                 // why it was not written ("" when it was, or nothing was to be written)
  std::string ocr;                   // --ocr's language; "" without
  bool searchable = false;           // the PDF carries its pages' recognised text
  std::vector<std::string> unrecognised;  // pages kept without text, "PATH: reason"
  bool recognitionStopped = false;   // a stop came before the recognition was complete
};

// What the PDF's text recognition (--ocr) reports while it runs, and what stops it.
struct RecognitionHooks {
  std::function<void(const std::string& line)> progress;  // "Recognising text: page N of M...", on its threads
  std::function<bool()> stop;                          // from any thread
  std::function<void(const std::string&)> note;        // a warning for a person
};

struct JobSummary {
  std::string address;  // "" when unknown
  std::string folder;
  bool dryRun = false;
  scanner_api::Json configuration;  // the settings map sent (or, with --dry-run, to be sent); null before it was built
  long long scanned = 0;
  std::vector<SummaryPage> pages;  // by number
  SummaryPdf pdf;
  std::chrono::milliseconds elapsed{0};
  std::string stopped;  // "SIGINT", "SIGTERM", "SIGHUP", "timeout", "max-pages"; "" when not stopped
  std::string session = "none";  // "ended", "open" or "none" (none was opened)
  // A disk fault left the session open: its pages, the fault and how to fetch them.
  std::string sessionId;
  std::vector<long long> pagesLeft;
  std::string diskFolder;
  std::string diskReason;
  std::string recoverCommand;  // "" unless pages are left on the scanner
};

// The name a stop signal goes by in the summary.
std::string SignalName(int signal);

// Writes the PDF of the saved pages (nothing when no page was saved) and records the result;
// a PDF that could not be written, or a page left out of it, is an error of `result`. With
// --ocr the PDF is then made searchable: a PDF left without text for any other reason than a
// stop is an error too; a page that keeps its picture only is a note.
void WriteSummaryPdf(const CommandLine& line, const scanner_api::Json& settings, JobSummary& summary,
                     CommandResult& result, Console& console, const RecognitionHooks& recognition = {});

// The scan command's members of the JSON document.
scanner_api::Json ScanMembers(const JobSummary& summary);

// The closing lines for a person (nothing with --quiet or --json).
void PrintClosingLines(const CommandLine& line, Console& console, const JobSummary& summary);

}  // namespace trevalon_scan
