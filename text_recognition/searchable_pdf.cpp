#include "text_recognition/searchable_pdf.h"

#include "job_pdf/job_pdf.h"

namespace text_recognition {

std::string RecognitionProgressText(int page, int pages) {
  return "Recognising text: page " + std::to_string(page) + " of " + std::to_string(pages) + "...";
}

SearchablePdfResult MakeSearchablePdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath,
                                      int scanDpi, const std::string& language,
                                      const RecognitionProgress& progress, const CancelCheck& cancel) {
  SearchablePdfResult result;
  if (cancel && cancel()) {  // stopped already: no engine is loaded for nothing
    result.cancelled = true;
    return result;
  }
  JobRecognitionOptions options;
  options.language = language;
  options.scanDpi = scanDpi;
  const JobText text = RecogniseJob(pageFiles, options, progress, cancel);
  result.unrecognised = text.unrecognised;
  result.pagesRecognised = text.pagesRecognised;
  if (text.cancelled) {
    result.cancelled = true;
    return result;
  }
  if (!text.error.empty()) {
    result.error = text.error;
    return result;
  }
  if (text.pagesRecognised == 0) {
    result.error = "no page could be recognised";
    return result;
  }

  // The searchable PDF takes the image-only one's place only when it holds the same pages: a
  // page file that went away or changed during recognition would otherwise be lost from it.
  std::string unreadable;
  const std::size_t imageOnlyPages = job_pdf::CountPdfPages(pdfPath, unreadable);
  if (imageOnlyPages == 0) {
    result.error = "cannot read the image-only PDF: " + unreadable;
    return result;
  }

  // The image-only PDF stays under its name until the searchable one is complete.
  job_pdf::JobPdfOptions pdfOptions;
  pdfOptions.scanDpi = scanDpi;
  pdfOptions.pageText = text.Source();
  pdfOptions.cancel = cancel;
  pdfOptions.ifTaken = durable_files::IfTaken::Replace;
  pdfOptions.requiredPages = imageOnlyPages;
  const job_pdf::PdfResult written = job_pdf::WriteJobPdf(pageFiles, pdfPath, pdfOptions);
  if (written.cancelled) {
    result.cancelled = true;
    return result;
  }
  if (!written.written) {
    if (written.wrongPageCount) {
      result.error = "the page files changed during text recognition: the searchable PDF " + written.error;
      if (!written.leftOut.empty()) result.error += " (" + written.leftOut.front() + ")";
      result.error += "; the PDF keeps its " + std::to_string(imageOnlyPages) + " pages without text";
    } else {
      result.error = "cannot write the searchable PDF: " + written.error;
    }
    return result;
  }
  result.replaced = true;
  return result;
}

}  // namespace text_recognition
