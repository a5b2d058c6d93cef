#pragma once
// The end of a scan: the job's one PDF when asked for, and the summary, as one JSON document
// (--json) or as lines for a person.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "scanner_api/json_text.h"
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/console.h"
#include "trevalon_scan/job_outcome.h"

namespace trevalon_scan {

struct SummaryFile {
  long long page = 0;
  std::string path;
  std::uintmax_t bytes = 0;
  std::string metadataPath;  // "" when none was saved
};

struct SummaryPdf {
  std::string path;
  std::size_t pages = 0;
  std::vector<std::string> leftOut;  // "PATH: reason"
};

struct JobSummary {
  std::string address;
  std::string folder;
  long long scanned = 0;
  std::vector<SummaryFile> files;  // by page number
  bool pdfWritten = false;
  SummaryPdf pdf;
  std::chrono::milliseconds elapsed{0};
  int stopSignal = 0;
  JobOutcome outcome;
};

// Writes the PDF of the saved pages (nothing when no page was saved) and records the result;
// a PDF that could not be written, or a page left out of it, is an error of `outcome`.
void WriteSummaryPdf(const CommandLine& line, const scanner_api::Json& settings, JobSummary& summary,
                     JobOutcome& outcome);

scanner_api::Json SummaryDocument(const JobSummary& summary);

// Errors on standard error (always); the JSON document, or the closing lines unless --quiet.
void PrintSummary(const CommandLine& line, Console& console, const JobSummary& summary);

}  // namespace trevalon_scan
