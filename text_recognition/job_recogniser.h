#pragma once
// The words on every page of a job: the page files' pictures recognised in parallel, one
// engine per core, each engine loaded once for the whole job and holding one decoded page at a
// time.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job_pdf/page_text.h"
#include "text_recognition/installed_languages.h"
#include "text_recognition/recognition_engine.h"

namespace text_recognition {

struct JobRecognitionOptions {
  std::string language = "eng";                        // "eng", or several as "eng+deu"
  std::filesystem::path tessdata = TessdataFolder();
  int scanDpi = 0;       // the scan's resolution, for pictures that do not carry their own
  unsigned engines = 0;  // engines recognising at once; 0: one per core
};

// Called as each page is taken up: page `page` (from 1, in the order pages are taken up) of
// `pages`. Runs on the recognising threads, one call at a time and in order: keep it short.
using RecognitionProgress = std::function<void(int page, int pages)>;

struct JobText {
  // pages[file][page of that file]: the page's words; nullopt where it was not recognised.
  std::vector<std::vector<std::optional<job_pdf::PageText>>> pages;
  // "PATH: reason" or "PATH, page N: reason" for each page (or file) that could not be
  // recognised and keeps its picture only.
  std::vector<std::string> unrecognised;
  int pagesRecognised = 0;
  bool cancelled = false;  // the cancel check said stop before every page was done
  std::string error;       // recognition could not run at all (a language that is not installed...)

  std::optional<job_pdf::PageText> TextOf(std::size_t file, std::size_t pageOfFile) const;
  // Hands the text to the job PDF writer; reads this object, which must outlive its use.
  job_pdf::PageTextSource Source() const;
};

JobText RecogniseJob(const std::vector<std::string>& pageFiles, const JobRecognitionOptions& options,
                     const RecognitionProgress& progress = {}, const CancelCheck& cancel = {});

}  // namespace text_recognition
