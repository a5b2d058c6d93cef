/*
 * Recognises every page of a job's page files on several threads, each with its own engine.
 * RecogniseJob first counts the pages of each file and records unreadable files as failures. It
 * then puts (file, page) pairs in a PageQueue that the threads draw from under its mutex. Results
 * go into pre-sized JobText::pages slots and the failure list under a second mutex. The queue
 * stops handing out pages on cancel or when an engine fails to load, and failures are sorted by
 * file and page before they are reported.
 */
#include "text_recognition/job_recogniser.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "text_recognition/page_image_file.h"

namespace text_recognition {

namespace {

// `file` indexes the job's page file list; `pageOfFile` counts pages within that file from 0.
struct PageToRecognise {
  std::size_t file;
  int pageOfFile;
};

std::string PageName(const std::string& path, int pageOfFile, int pagesInFile) {
  // Pages are shown from 1: page 0 of a three-page TIFF becomes "PATH, page 1", while a one-page
  // file shows its path alone.
  return pagesInFile > 1 ? path + ", page " + std::to_string(pageOfFile + 1) : path;
}

// The pages still to do, handed out one at a time to whichever engine is free.
class PageQueue {
 public:
  // The progress and cancel functions are held by reference, so they must outlive the queue;
  // RecogniseJob passes its own parameters, which do.
  PageQueue(std::vector<PageToRecognise> pages, const RecognitionProgress& progress, const CancelCheck& cancel)
      : pages_(std::move(pages)), progress_(progress), cancel_(cancel) {}

  std::optional<PageToRecognise> Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once stopped, every thread asking gets nullopt and leaves its loop.
    if (next_ >= pages_.size() || stopped_) return std::nullopt;
    // The cancel check is asked under the lock, once before each page is handed out.
    if (cancel_ && cancel_()) {
      stopped_ = cancelled_ = true;
      return std::nullopt;
    }
    const PageToRecognise page = pages_[next_++];
    // next_ is already advanced, so the first page reports 1 of N. Calls happen under the lock,
    // which keeps them one at a time and rising.
    if (progress_) progress_(static_cast<int>(next_), static_cast<int>(pages_.size()));
    return page;
  }

  // `cancelled`: a page was given up because the cancel check said stop.
  void Stop(bool cancelled) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    // The cancelled flag only ever turns on: a later Stop(false) from a failed engine does not
    // clear it.
    cancelled_ = cancelled_ || cancelled;
  }

  bool Cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
  }

 private:
  std::mutex mutex_;
  const std::vector<PageToRecognise> pages_;
  std::size_t next_ = 0;
  bool stopped_ = false;
  bool cancelled_ = false;
  const RecognitionProgress& progress_;
  const CancelCheck& cancel_;
};

}  // namespace

// An index out of range gives nullopt, the same as a page that was not recognised.
std::optional<job_pdf::PageText> JobText::TextOf(std::size_t file, std::size_t pageOfFile) const {
  if (file >= pages.size() || pageOfFile >= pages[file].size()) return std::nullopt;
  return pages[file][pageOfFile];
}

job_pdf::PageTextSource JobText::Source() const {
  // Captures `this`, so the returned function is valid only while this JobText lives.
  return [this](std::size_t file, std::size_t pageOfFile) { return TextOf(file, pageOfFile); };
}

JobText RecogniseJob(const std::vector<std::string>& pageFiles, const JobRecognitionOptions& options,
                     const RecognitionProgress& progress, const CancelCheck& cancel) {
  JobText job;
  // Every file gets a slot, even one that fails, so `pages` stays index-aligned with `pageFiles`.
  job.pages.resize(pageFiles.size());
  // Checked before any thread starts, so a missing language gives one error and loads no engine.
  if (!LanguageInstalled(options.language, options.tessdata)) {
    job.error = "the recognition language \"" + options.language + "\" is not installed";
    return job;
  }

  std::vector<PageToRecognise> work;
  std::vector<int> pagesInFile(pageFiles.size(), 0);
  // A whole-file failure is keyed as its page 0, so the final sort puts it in its file's place.
  std::vector<std::pair<PageToRecognise, std::string>> failures;  // a whole file as its page 0
  for (std::size_t file = 0; file < pageFiles.size(); ++file) {
    std::string error;
    pagesInFile[file] = RecognisablePageCount(pageFiles[file], error);
    if (pagesInFile[file] == 0) {
      failures.emplace_back(PageToRecognise{file, 0}, pageFiles[file] + ": " + error);
      continue;
    }
    job.pages[file].resize(pagesInFile[file]);
    for (int page = 0; page < pagesInFile[file]; ++page) work.push_back({file, page});
  }
  // Nothing recognisable, for example a job of PDF page files only: the failures are returned with
  // no error set and no thread started.
  if (work.empty()) {
    for (auto& [page, message] : failures) job.unrecognised.push_back(std::move(message));
    return job;
  }

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Engines come from options.engines, or the core count when it is 0, capped at the page count: 2
  // pages on 8 cores gives 2 engines. The max(1u, ...) covers hardware_concurrency returning 0.
  const std::size_t engines = std::min<std::size_t>(options.engines ? options.engines : cores, work.size());
  PageQueue queue(std::move(work), progress, cancel);
  std::mutex resultMutex;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < engines; ++i) {
    threads.emplace_back([&] {
      // Each thread loads its own engine for the whole job, since an engine is not shared between
      // threads.
      RecognitionEngine engine(options.language, options.tessdata);
      if (!engine.Loaded()) {
        std::lock_guard<std::mutex> lock(resultMutex);
        // Only the first load error is kept. Stop(false) ends the other threads without marking
        // the job cancelled.
        if (job.error.empty()) job.error = engine.LoadError();
        queue.Stop(false);
        return;
      }
      while (const std::optional<PageToRecognise> page = queue.Next()) {
        const std::string& path = pageFiles[page->file];
        std::string error;
        std::optional<job_pdf::PageText> text;
        if (PixPtr picture = ReadPageImage(path, page->pageOfFile, error))
          text = engine.Recognise(picture.get(), options.scanDpi, cancel, error);
        // No text and no error means the engine's cancel check said stop. The page's slot stays
        // nullopt, and the queue is stopped as cancelled so no thread takes another page.
        if (!text && error.empty()) {
          queue.Stop(true);
          break;
        }
        std::lock_guard<std::mutex> lock(resultMutex);
        if (text) {
          // Each page has its own slot; the lock is needed for the shared counter and the failure
          // list.
          job.pages[page->file][page->pageOfFile] = std::move(*text);
          ++job.pagesRecognised;
        } else {
          failures.emplace_back(*page, PageName(path, page->pageOfFile, pagesInFile[page->file]) + ": " + error);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Read only after every thread has joined, so it reflects every Stop call.
  job.cancelled = queue.Cancelled();
  // In the order of the job's pages, whichever engine met them.
  std::sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
    // Compares by file first, then by page within the file.
    return std::tie(a.first.file, a.first.pageOfFile) < std::tie(b.first.file, b.first.pageOfFile);
  });
  for (auto& [page, message] : failures) job.unrecognised.push_back(std::move(message));
  return job;
}

}  // namespace text_recognition
