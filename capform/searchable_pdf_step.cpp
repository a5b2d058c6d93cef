/*
 * Reads the searchable-PDF settings and runs text recognition over a written job PDF.
 * MakeJobPdfSearchable passes recognition two callbacks: one forwards page progress as events, and
 * one polls the engine's stop request. It then sends one log block and returns a fragment starting
 * with ", " for the job PDF notice. An empty language skips recognition and reports why.
 */
#include "capform/searchable_pdf_step.h"

#include "capform/job_pdf_step.h"
#include "scan_engine/scan_engine.h"
#include "scanner_api/ui_events.h"
#include "text_recognition/installed_languages.h"
#include "text_recognition/searchable_pdf.h"

namespace capform {

bool MakePdfSearchableSetting(const scanner_api::Json& settings) {
  return TrueSetting(settings, MAKE_PDF_SEARCHABLE_KEY);
}

std::string RecognitionLanguageSetting(const scanner_api::Json& settings) {
  const auto member = settings.find(RECOGNITION_LANGUAGE_KEY);
  // A missing or non-string member falls back to "eng" before LanguageToUse checks what is
  // installed.
  const std::string saved = member != settings.end() && member->is_string() ? member->get<std::string>() : "eng";
  return text_recognition::LanguageToUse(saved);
}

std::string MakeJobPdfSearchable(scan_engine::ScanningApp& engine, const std::vector<std::string>& pageFiles,
                                 const std::string& pdfPath, int scanDpi, const std::string& language) {
  const std::string heading = std::string(MAKE_PDF_SEARCHABLE_LABEL) + " " + pdfPath;
  if (language.empty()) {
    const std::string why = "no text recognition language is installed";
    engine.SendEvent(scanner_api::EVENT_UPDATE_LOG, {JobStepLogBlock(heading, "Not made searchable: " + why + "\n")});
    return ", not searchable: " + why;
  }

  const text_recognition::SearchablePdfResult result = text_recognition::MakeSearchablePdf(
      pageFiles, pdfPath, scanDpi, language,
      [&engine](int page, int pages) {
        engine.SendEvent(EVENT_RECOGNITION_PROGRESS, {text_recognition::RecognitionProgressText(page, pages)});
      },
      [&engine] { return engine.StopRequested(); });

  std::string body = "Language: " + language + "\n";
  body += "Pages with text: " + std::to_string(result.pagesRecognised) + "\n";
  for (const std::string& page : result.unrecognised) body += "Without text: " + page + "\n";
  std::string notice;
  // Cancellation is checked first, then a failed replacement, then pages without text; for
  // example, two such pages give ", searchable but 2 pages without text (see Log tab)".
  if (result.cancelled) {
    body += "Cancelled: the PDF keeps its pages without text\n";
    notice = ", not searchable: cancelled";
  } else if (!result.replaced) {
    body += "Not made searchable: " + result.error + "\n";
    notice = ", not searchable: " + result.error;
  } else if (!result.unrecognised.empty()) {
    const std::size_t count = result.unrecognised.size();
    notice = ", searchable but " + std::to_string(count) + (count == 1 ? " page" : " pages") +
             " without text (see Log tab)";
  } else {
    notice = ", searchable";
  }
  // The log block is sent whatever the outcome, before the notice text is returned.
  engine.SendEvent(scanner_api::EVENT_UPDATE_LOG, {JobStepLogBlock(heading, body)});
  return notice;
}

}  // namespace capform
