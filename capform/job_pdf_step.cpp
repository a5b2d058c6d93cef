/*
 * Builds the pages-saved hook that turns a finished job's saved pages into one PDF beside them,
 * then reports what happened. The hook sorts the pages by image number and derives the PDF path
 * from the first page's folder and the filename pattern. It writes the PDF at the DPI read from
 * the engine's scan configuration and can then hand it to the searchable step, whose returned text
 * is folded into the notice. Events go out in a fixed order: the log block, the saved event only
 * when written, and the notice, which is sent even when the PDF failed.
 */
#include "capform/job_pdf_step.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "scan_engine/scan_engine.h"
#include "job_pdf/job_pdf.h"
#include "job_pdf/job_pdf_name.h"
#include "capform/page_saved_events.h"
#include "capform/searchable_pdf_step.h"
#include "scanner_api/outside_numbers.h"
#include "scanner_api/ui_events.h"

namespace capform {

namespace {

// The scan's resolution from the configuration sent, 0 when it names none.
int ScanDpi(const scanner_api::Json& scanConfiguration) {
  const auto configuration = scanConfiguration.find("Configuration");
  // A missing or non-object "Configuration" gives 0, the same as a missing "DPI".
  if (configuration == scanConfiguration.end() || !configuration->is_object()) return 0;
  const auto dpi = configuration->find("DPI");
  if (dpi == configuration->end()) return 0;
  constexpr std::int64_t kMaxDpi = std::numeric_limits<int>::max();
  std::optional<std::int64_t> number;
  if (dpi->is_string()) {
    // Text and JSON numbers are read separately, each given the range 1 to the largest int, which
    // is what lets the cast below narrow to int.
    number = scanner_api::ParseWholeNumber(dpi->get<std::string>(), 1, kMaxDpi);
  } else {
    number = scanner_api::WholeNumberIn(*dpi, 1, kMaxDpi);
  }
  return number ? static_cast<int>(*number) : 0;  // a value no page size can come from is no DPI
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string LogBlock(const std::string& pdfPath, const job_pdf::PdfResult& result) {
  std::string body;
  if (result.written) {
    body += "Pages: " + std::to_string(result.pagesWritten) + "\n";
  } else {
    body += "Not saved: " + result.error + "\n";
  }
  // Each left-out entry is logged whole, after the "Pages" or "Not saved" line.
  for (const std::string& page : result.leftOut) body += "Left out: " + page + "\n";
  return JobStepLogBlock(std::string(SAVE_JOB_AS_PDF_LABEL) + " " + pdfPath, body);
}

// `searchable`: what making it searchable had to say, "" when that was not asked for.
std::string Notice(const std::string& pdfPath, const job_pdf::PdfResult& result, const std::string& searchable) {
  if (!result.written) return "Job PDF not saved: " + result.error;
  std::string notice = "Job PDF: " + FileName(pdfPath) + " (" + std::to_string(result.pagesWritten) + " pages)";
  // The searchable step's text begins with ", ", so it follows the page count directly.
  notice += searchable;
  if (!result.leftOut.empty()) {
    notice += ", left out (see Log tab):";
    // Entries are read as "<path>: <reason>" and only the file name is shown, so "/scans/p3.jpg:
    // unreadable" adds " p3.jpg"; without ": ", find gives npos and the whole entry's file name is
    // used.
    for (const std::string& page : result.leftOut) notice += " " + FileName(page.substr(0, page.find(": ")));
  }
  return notice;
}

}  // namespace

// Laid out like a request's log block, between the same rules.
std::string JobStepLogBlock(const std::string& heading, const std::string& body) {
  // The rule is 114 dashes, and the block ends with three newlines to separate it from the next
  // one.
  const std::string rule(114, '-');
  return rule + "\n" + heading + "\n\n" + body + rule + "\n\n\n";
}

bool TrueSetting(const scanner_api::Json& settings, const char* key) {
  const auto member = settings.find(key);
  // Only the JSON value true counts: the string "true" or the number 1 reads as false.
  return member != settings.end() && member->is_boolean() && member->get<bool>();
}

bool SaveJobAsPdfSetting(const scanner_api::Json& settings) { return TrueSetting(settings, SAVE_JOB_AS_PDF_KEY); }

std::function<void(scan_engine::ScanningApp&, const std::vector<scan_engine::SavedPage>&)> MakeJobPdfHook(
    std::string filenamePattern, std::optional<std::string> searchableLanguage) {
  return [pattern = std::move(filenamePattern), searchableLanguage = std::move(searchableLanguage)](
             scan_engine::ScanningApp& engine, const std::vector<scan_engine::SavedPage>& saved) {
    // A job without pages logs nothing and sends no event.
    if (saved.empty()) return;
    std::vector<scan_engine::SavedPage> pages = saved;
    // The pages are put in image-number order whatever order they are held in, and equal numbers
    // keep their relative order.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const scan_engine::SavedPage& a, const scan_engine::SavedPage& b) { return a.imageNumber < b.imageNumber; });
    std::vector<std::string> files;
    for (const scan_engine::SavedPage& page : pages) files.push_back(page.path);
    // The PDF goes into the folder of the lowest-numbered page.
    const std::string folder = std::filesystem::path(files.front()).parent_path().string();
    const std::string pdfPath = job_pdf::JobPdfPath(folder, pattern, engine.JobTimeStamp(), files);
    const int dpi = ScanDpi(engine.ScanConfiguration());
    const job_pdf::PdfResult result = job_pdf::WriteJobPdf(files, pdfPath, dpi);
    engine.SendEvent(scanner_api::EVENT_UPDATE_LOG, {LogBlock(pdfPath, result)});
    if (result.written) engine.SendEvent(EVENT_JOB_PDF_SAVED, {pdfPath});
    // Its path stays the same: the searchable PDF takes the image-only one's place when complete.
    std::string searchable;
    // Only a written PDF is handed on. An absent language means off, but an empty string still
    // calls the step, which then reports that no language is installed.
    if (result.written && searchableLanguage)
      searchable = MakeJobPdfSearchable(engine, files, pdfPath, dpi, *searchableLanguage);
    // The notice is sent last so it can carry the searchable step's result.
    engine.SendEvent(EVENT_JOB_PDF_NOTICE, {Notice(pdfPath, result, searchable)});
  };
}

}  // namespace capform
