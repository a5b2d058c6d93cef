#include "trevalon_scan/job_summary.h"

#include <signal.h>

#include <filesystem>

#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/page_name_stamp.h"
#include "trevalon_scan/progress_display.h"
#include "trevalon_scan/terminal_text.h"

#ifdef TREVALON_SCAN_WITH_PDF
#include "job_pdf/job_pdf.h"
#include "job_pdf/job_pdf_name.h"
#endif

namespace trevalon_scan {

using scanner_api::Json;

namespace {

namespace fs = std::filesystem;

std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  if (signal == SIGHUP) return "SIGHUP";
  return signal == 0 ? "" : "signal " + std::to_string(signal);
}

std::uintmax_t TotalBytes(const JobSummary& summary) {
  std::uintmax_t total = 0;
  for (const SummaryFile& file : summary.files) total += file.bytes;
  return total;
}

}  // namespace

void WriteSummaryPdf(const CommandLine& line, const Json& settings, JobSummary& summary, JobOutcome& outcome) {
  if (summary.files.empty()) return;
#ifdef TREVALON_SCAN_WITH_PDF
  std::vector<std::string> pageFiles;
  for (const SummaryFile& file : summary.files) pageFiles.push_back(file.path);
  const std::string stamp =
      StampFromPageName(line.namePattern, fs::path(summary.files.front().path).filename().string());
  const std::string pdfPath = job_pdf::JobPdfPath(line.outDir, line.namePattern, stamp, pageFiles);
  int dpi = 0;
  if (auto it = settings.find("DPI"); it != settings.end() && it->is_number_integer()) {
    const long long value = it->get<long long>();
    if (value > 0 && value <= 100000) dpi = static_cast<int>(value);
  }
  const job_pdf::PdfResult result = job_pdf::WriteJobPdf(pageFiles, pdfPath, dpi);
  summary.pdfWritten = result.written;
  summary.pdf = SummaryPdf{pdfPath, result.pagesWritten, result.leftOut};
  if (!result.written) {
    outcome.exitCode = WorseExit(outcome.exitCode, EXIT_PAGES_NOT_SAVED);
    outcome.errors.push_back("the PDF " + TerminalText(pdfPath) + " was not written: " + TerminalText(result.error));
  }
  for (const std::string& leftOut : result.leftOut) {
    outcome.exitCode = WorseExit(outcome.exitCode, EXIT_PAGES_NOT_SAVED);
    outcome.errors.push_back("a page was left out of the PDF: " + TerminalText(leftOut));
  }
#else
  (void)line;
  (void)settings;
  outcome.exitCode = WorseExit(outcome.exitCode, EXIT_PAGES_NOT_SAVED);
  outcome.errors.push_back("the PDF was not written: this build has no PDF writer");
#endif
}

Json SummaryDocument(const JobSummary& summary) {
  Json document = Json::object();
  document["address"] = summary.address;
  document["folder"] = summary.folder;
  Json files = Json::array();
  for (const SummaryFile& file : summary.files) {
    Json entry = Json::object();
    entry["page"] = file.page;
    entry["path"] = file.path;
    entry["bytes"] = file.bytes;
    entry["metadata"] = file.metadataPath.empty() ? Json() : Json(file.metadataPath);
    files.push_back(entry);
  }
  document["files"] = files;
  Json pages = Json::object();
  pages["scanned"] = summary.scanned;
  pages["saved"] = summary.files.size();
  pages["notSaved"] = summary.scanned > static_cast<long long>(summary.files.size())
                          ? summary.scanned - static_cast<long long>(summary.files.size())
                          : 0;
  document["pages"] = pages;
  document["bytes"] = TotalBytes(summary);
  if (summary.pdfWritten) {
    Json pdf = Json::object();
    pdf["path"] = summary.pdf.path;
    pdf["pages"] = summary.pdf.pages;
    pdf["leftOut"] = summary.pdf.leftOut;
    document["pdf"] = pdf;
  } else {
    document["pdf"] = Json();
  }
  document["session"] = summary.outcome.session;
  document["stopped"] = summary.stopSignal ? Json(SignalName(summary.stopSignal)) : Json();
  document["errors"] = summary.outcome.errors;
  document["exitCode"] = summary.outcome.exitCode;
  document["seconds"] = static_cast<double>(summary.elapsed.count()) / 1000.0;
  return document;
}

void PrintSummary(const CommandLine& line, Console& console, const JobSummary& summary) {
  for (const std::string& error : summary.outcome.errors) console.err << "trevalon-scan: " << error << "\n";
  if (line.json) {
    console.out << scanner_api::WriteJsonIndented(SummaryDocument(summary)) << "\n";
    return;
  }
  if (line.quiet) return;
  const std::size_t saved = summary.files.size();
  console.out << "Saved " << saved << (saved == 1 ? " page" : " pages") << " to " << TerminalText(summary.folder)
              << " (" << ProgressDisplay::FormatBytes(TotalBytes(summary)) << ") in "
              << ProgressDisplay::FormatElapsed(summary.elapsed);
  if (summary.stopSignal) console.out << "; stopped by " << SignalName(summary.stopSignal);
  const std::string& session = summary.outcome.session;
  console.out << (session == "ended" ? "; session ended" : session == "open" ? "; session still open" : "") << ".\n";
  if (summary.pdfWritten) {
    console.out << "PDF: " << TerminalText(summary.pdf.path) << " (" << summary.pdf.pages
                << (summary.pdf.pages == 1 ? " page" : " pages") << ")\n";
  }
}

}  // namespace trevalon_scan
