#pragma once
// The job step that makes a job's PDF searchable: after the image-only PDF is written, its
// pages are recognised and the PDF is written again with an invisible text layer, which takes
// the image-only PDF's place only when it is complete.
#include <string>
#include <vector>

#include "text_recognition/job_recogniser.h"

namespace text_recognition {

struct SearchablePdfResult {
  bool replaced = false;   // pdfPath now holds the searchable PDF
  bool cancelled = false;  // stopped on request; pdfPath is the image-only PDF as it was
  std::string error;       // why pdfPath stays image-only, when it does and was not cancelled
  std::vector<std::string> unrecognised;  // pages that keep their picture without text, "PATH: reason"
  int pagesRecognised = 0;
};

// What the programs show while a job's pages are recognised: "Recognising text: page N of M...".
std::string RecognitionProgressText(int page, int pages);

// `pageFiles` are the job's page files in order and `pdfPath` the image-only PDF made of them;
// `scanDpi` the scan's resolution. Writes a part file of its own beside `pdfPath` and renames it
// over `pdfPath` only when it is complete, holds as many pages as the image-only PDF and `cancel`
// has not said stop; otherwise the complete image-only PDF stays, `error` says why (unless
// cancelled) and no part file is left behind.
SearchablePdfResult MakeSearchablePdf(const std::vector<std::string>& pageFiles, const std::string& pdfPath,
                                      int scanDpi, const std::string& language,
                                      const RecognitionProgress& progress = {}, const CancelCheck& cancel = {});

}  // namespace text_recognition
