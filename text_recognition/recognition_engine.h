#pragma once
// One tesseract engine: a language loaded once, then page after page recognised into words
// with their boxes. Not shared between threads; a job runs one per core.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "job_pdf/page_text.h"

struct Pix;

namespace text_recognition {

// Asked between pages and, while a page is recognised, each time tesseract looks up from its
// work (word by word); true stops the work. A job asks it from all its engines' threads, at
// the same time: it must be quick and safe to call from any thread.
using CancelCheck = std::function<bool()>;

class RecognitionEngine {
 public:
  // Loads `language` ("eng", or "eng+deu") from `tessdata`. Check Loaded() before use.
  RecognitionEngine(const std::string& language, const std::filesystem::path& tessdata);
  ~RecognitionEngine();
  RecognitionEngine(const RecognitionEngine&) = delete;
  RecognitionEngine& operator=(const RecognitionEngine&) = delete;

  bool Loaded() const { return loaded_; }
  const std::string& LoadError() const { return loadError_; }

  // The words on `page`, lines in reading order, boxes in its pixels. `dpi` is used when the
  // picture does not carry a believable resolution of its own. nullopt when `cancel` said stop
  // (error empty) or recognition failed (error set).
  std::optional<job_pdf::PageText> Recognise(Pix* page, int dpi, const CancelCheck& cancel, std::string& error);

 private:
  struct Tesseract;
  std::unique_ptr<Tesseract> tesseract_;
  bool loaded_ = false;
  std::string loadError_;
};

}  // namespace text_recognition
