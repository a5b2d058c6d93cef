/*
 * Produces the end of a scan from a filled JobSummary. WriteSummaryPdf collects the saved pages in
 * the summary's order and writes the job's PDF with them, then with --ocr makes it searchable,
 * recording each failure as an EXIT_PAGES_NOT_SAVED error. ScanMembers and PrintClosingLines read
 * summary.pdf, which WriteSummaryPdf fills, so the PDF appears in them only when that function has
 * run first. Both count saved pages and bytes through SavedTotals, so the JSON and the closing
 * line give the same figures.
 */
#include "trevalon_scan/job_summary.h"

#include <signal.h>

#include <filesystem>

#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/page_name_stamp.h"
#include "trevalon_scan/progress_display.h"
#include "trevalon_scan/terminal_text.h"

#include "job_pdf/job_pdf.h"
#include "job_pdf/job_pdf_name.h"
#include "text_recognition/searchable_pdf.h"

namespace trevalon_scan {

using scanner_api::Json;

namespace {

namespace fs = std::filesystem;

struct Totals {
  long long saved = 0;
  std::uintmax_t bytes = 0;
};

// Pages not saved add nothing: pages of 100 and 200 bytes saved and one not saved give saved 2 and
// bytes 300.
Totals SavedTotals(const JobSummary& summary) {
  Totals totals;
  for (const SummaryPage& page : summary.pages) {
    if (!page.saved) continue;
    ++totals.saved;
    totals.bytes += page.bytes;
  }
  return totals;
}

// An empty text is reported as JSON null, not as "".
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

// 0 gives "", the same value that `stopped` holds when the job was not stopped. A signal with no
// name gives, for example, "signal 10".
std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  if (signal == SIGHUP) return "SIGHUP";
  return signal == 0 ? "" : "signal " + std::to_string(signal);
}

void WriteSummaryPdf(const CommandLine& line, const Json& settings, JobSummary& summary, CommandResult& result,
                     Console& console, const RecognitionHooks& recognition) {
  std::vector<std::string> pageFiles;
  for (const SummaryPage& page : summary.pages) {
    if (page.saved) pageFiles.push_back(page.path);
  }
  if (pageFiles.empty()) return;
  // The stamp is read from the first saved page's name. It is "" when that name does not fit the
  // pattern.
  const std::string stamp = StampFromPageName(line.namePattern, fs::path(pageFiles.front()).filename().string());
  const std::string pdfPath = job_pdf::JobPdfPath(line.outDir, line.namePattern, stamp, pageFiles);
  int dpi = 0;
  // The DPI is used only when it is an integer from 1 to 100000. "DPI": 300 gives 300, while
  // "DPI": "300" or 0 leaves 0. The same value goes to the PDF and to the recognition.
  if (auto it = settings.find("DPI"); it != settings.end() && it->is_number_integer()) {
    const long long value = it->get<long long>();
    if (value > 0 && value <= 100000) dpi = static_cast<int>(value);
  }
  // As for the pages, a file already under the PDF's name is never replaced: the PDF takes the
  // next free name, so two runs into one folder each keep a whole PDF of their own.
  job_pdf::JobPdfOptions options;
  options.scanDpi = dpi;
  options.ifTaken = durable_files::IfTaken::KeepExisting;
  const job_pdf::PdfResult written = job_pdf::WriteJobPdf(pageFiles, pdfPath, options);
  summary.pdf.written = written.written;
  // The intended path is kept when writing failed, for the error. ScanMembers shows a path only
  // when the PDF was written.
  summary.pdf.path = written.written ? written.path : pdfPath;
  summary.pdf.pages = written.pagesWritten;
  summary.pdf.leftOut = written.leftOut;
  if (!written.written) {
    summary.pdf.error = TerminalText(written.error);
    AddError(result, console, EXIT_PAGES_NOT_SAVED,
             "the PDF " + TerminalText(pdfPath) + " was not written: " + summary.pdf.error);
  }
  // Each left-out page is an error of its own, even though the PDF still counts as written.
  for (const std::string& leftOut : written.leftOut) {
    AddError(result, console, EXIT_PAGES_NOT_SAVED, "a page was left out of the PDF: " + TerminalText(leftOut));
  }
  if (!written.written || line.ocrLanguage.empty()) return;

  text_recognition::RecognitionProgress progress;
  if (recognition.progress) {
    // The hook is wrapped only when it is set, which turns the page counts into the progress text.
    // Otherwise `progress` stays empty.
    progress = [&recognition](int page, int pages) {
      recognition.progress(text_recognition::RecognitionProgressText(page, pages));
    };
  }
  const text_recognition::SearchablePdfResult made =
      text_recognition::MakeSearchablePdf(pageFiles, summary.pdf.path, dpi, line.ocrLanguage, progress, recognition.stop);
  summary.pdf.searchable = made.replaced;
  summary.pdf.unrecognised = made.unrecognised;
  summary.pdf.recognitionStopped = made.cancelled;
  if (recognition.note) {
    for (const std::string& page : made.unrecognised) recognition.note("kept without text: " + TerminalText(page));
  }
  // A recognition stopped by `stop` is not an error. recognitionStopped records it instead.
  if (!made.replaced && !made.cancelled) {
    AddError(result, console, EXIT_PAGES_NOT_SAVED,
             "the PDF " + TerminalText(summary.pdf.path) + " was not made searchable: " + TerminalText(made.error));
  }
}

Json ScanMembers(const JobSummary& summary) {
  Json members = Json::object();
  members["address"] = TextOrNull(summary.address);
  members["folder"] = summary.folder;
  members["dryRun"] = summary.dryRun;
  members["configuration"] = summary.configuration;
  Json pages = Json::array();
  for (const SummaryPage& page : summary.pages) {
    Json entry = Json::object();
    entry["number"] = page.number;
    entry["saved"] = page.saved;
    // A saved page carries a path and bytes with a null reason. A page not saved carries a reason
    // with a null path and bytes.
    entry["path"] = page.saved ? Json(page.path) : Json();
    entry["bytes"] = page.saved ? Json(page.bytes) : Json();
    entry["metadata"] = TextOrNull(page.metadataPath);
    entry["reason"] = page.saved ? Json() : Json(page.reason);
    pages.push_back(entry);
  }
  members["pages"] = pages;
  const Totals totals = SavedTotals(summary);
  members["scanned"] = summary.scanned;
  members["saved"] = totals.saved;
  // notSaved counts the listed pages minus the saved ones: 5 entries with 4 saved gives 1.
  // "scanned" is the summary's own count, kept apart from the number of pages.
  members["notSaved"] = static_cast<long long>(summary.pages.size()) - totals.saved;
  members["bytes"] = totals.bytes;
  Json pdf = Json::object();
  pdf["asked"] = summary.pdf.asked;
  pdf["written"] = summary.pdf.written;
  pdf["path"] = summary.pdf.written ? Json(summary.pdf.path) : Json();
  pdf["pages"] = summary.pdf.pages;
  pdf["leftOut"] = summary.pdf.leftOut;
  pdf["error"] = TextOrNull(summary.pdf.error);
  pdf["ocr"] = TextOrNull(summary.pdf.ocr);
  pdf["searchable"] = summary.pdf.searchable;
  pdf["unrecognised"] = summary.pdf.unrecognised;
  members["pdf"] = pdf;
  members["session"] = summary.session;
  members["pagesLeft"] = summary.pagesLeft;
  // diskFault is null unless a disk reason was recorded.
  if (summary.diskReason.empty()) {
    members["diskFault"] = Json();
  } else {
    Json fault = Json::object();
    fault["folder"] = summary.diskFolder;
    fault["reason"] = summary.diskReason;
    fault["sessionId"] = TextOrNull(summary.sessionId);
    fault["recover"] = TextOrNull(summary.recoverCommand);
    members["diskFault"] = fault;
  }
  members["stopped"] = TextOrNull(summary.stopped);
  // Milliseconds become fractional seconds: 12345 ms gives 12.345.
  members["seconds"] = static_cast<double>(summary.elapsed.count()) / 1000.0;
  return members;
}

void PrintClosingLines(const CommandLine& line, Console& console, const JobSummary& summary) {
  if (line.quiet || line.json) return;
  const Totals totals = SavedTotals(summary);
  console.out << "Saved " << totals.saved << (totals.saved == 1 ? " page" : " pages") << " to "
              << TerminalText(summary.folder) << " (" << ProgressDisplay::FormatBytes(totals.bytes) << ") in "
              << ProgressDisplay::FormatElapsed(summary.elapsed);
  // "timeout" and "max-pages" get their own wording. Any other non-empty value is printed as it
  // stands, such as "SIGINT".
  if (summary.stopped == "timeout") {
    console.out << "; stopped at the time limit";
  } else if (summary.stopped == "max-pages") {
    console.out << "; stopped after --max-pages";
  } else if (!summary.stopped.empty()) {
    console.out << "; stopped by " << summary.stopped;
  }
  const std::string& session = summary.session;
  // A session of "none" adds nothing before the full stop.
  console.out << (session == "ended" ? "; session ended" : session == "open" ? "; session still open" : "") << ".\n";
  if (summary.pdf.written) {
    console.out << "PDF: " << TerminalText(summary.pdf.path) << " (" << summary.pdf.pages
                << (summary.pdf.pages == 1 ? " page" : " pages");
    // Searchable or not is said only when an --ocr language is recorded.
    if (!summary.pdf.ocr.empty()) console.out << (summary.pdf.searchable ? ", searchable" : ", without text");
    console.out << ")\n";
  }
}

}  // namespace trevalon_scan
