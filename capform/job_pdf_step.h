#pragma once
// "Save Job as One PDF": after a job's last page, one PDF of its pages beside them. Plugged into
// the engine as its pages-saved hook, so the engine itself knows nothing of PDFs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scan_engine/saved_page.h"
#include "scanner_api/json_text.h"

namespace scan_engine {
class ScanningApp;
}  // namespace scan_engine

namespace capform {

inline constexpr const char* SAVE_JOB_AS_PDF_KEY = "SaveJobAsPdf";  // settings.json, after the four
inline constexpr const char* SAVE_JOB_AS_PDF_LABEL = "Save Job as One PDF";
// What the job PDF step has to say in the status line; the notebook adds it to the line the job
// ends with.
inline constexpr const char* EVENT_JOB_PDF_NOTICE = "event_job_pdf_notice";

// Whether the settings member `key` is the JSON value true (absent or any other value: no).
bool TrueSetting(const scanner_api::Json& settings, const char* key);

// The option as kept in the settings: true only for a member that is true.
bool SaveJobAsPdfSetting(const scanner_api::Json& settings);

// A step's block in the Log tab, laid out like a request's: the heading, a blank line, the body.
std::string JobStepLogBlock(const std::string& heading, const std::string& body);

// The hook: writes "<pattern with %T expanded, without the image number>.pdf" into the pages'
// folder, logs what it did, sends EVENT_JOB_PDF_SAVED once the PDF is written and
// EVENT_JOB_PDF_NOTICE. With `searchableLanguage` (off when absent) the PDF is then made
// searchable in that language before the notice. Does nothing for a job without pages.
std::function<void(scan_engine::ScanningApp&, const std::vector<scan_engine::SavedPage>&)> MakeJobPdfHook(
    std::string filenamePattern, std::optional<std::string> searchableLanguage = std::nullopt);

}  // namespace capform
