#pragma once
// "Make PDF Searchable": once the job PDF is written, the text of its pages is recognised and
// laid invisibly over them, and the PDF is replaced by that form only when it is complete. A
// stop or a close cancels it and keeps the image-only PDF.
#include <string>
#include <vector>

#include "scanner_api/json_text.h"

namespace scan_engine {
class ScanningApp;
}  // namespace scan_engine

namespace capform {

inline constexpr const char* MAKE_PDF_SEARCHABLE_KEY = "MakePdfSearchable";      // settings.json
inline constexpr const char* RECOGNITION_LANGUAGE_KEY = "RecognitionLanguage";  // settings.json
inline constexpr const char* MAKE_PDF_SEARCHABLE_LABEL = "Make PDF Searchable";
inline constexpr const char* RECOGNITION_LANGUAGE_LABEL = "Text Language";
// data: "Recognising text: page N of M...". It stands in the status line only while the pages
// are recognised; the job's last status line takes its place again at the end of the job.
inline constexpr const char* EVENT_RECOGNITION_PROGRESS = "event_recognition_progress";

// True only for a member that is true.
bool MakePdfSearchableSetting(const scanner_api::Json& settings);
// The saved language when it is installed, else English or the first installed; "" when no
// recognition language is installed at all.
std::string RecognitionLanguageSetting(const scanner_api::Json& settings);

// Recognises the pages of the image-only PDF at `pdfPath` (made of `pageFiles`) and replaces it
// with the searchable PDF; sends progress events and a log block. Returns what the job PDF
// notice adds: ", searchable", or why it is not.
std::string MakeJobPdfSearchable(scan_engine::ScanningApp& engine, const std::vector<std::string>& pageFiles,
                                 const std::string& pdfPath, int scanDpi, const std::string& language);

}  // namespace capform
