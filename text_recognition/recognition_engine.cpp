/*
 * Wraps one tesseract TessBaseAPI. The constructor loads the language once. Recognise then takes
 * one page at a time: it sets the picture and its resolution, runs recognition with a monitor that
 * polls the cancel check, and gathers the words into lines with their boxes. Afterwards it clears
 * the page so the next call starts fresh. loaded_ decides both whether Recognise runs and whether
 * the destructor calls End.
 */
#include "text_recognition/recognition_engine.h"

#include <mutex>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "text_recognition/one_thread.h"

namespace text_recognition {

namespace {

// Resolutions outside 70 to 2400 dpi are treated as unknown; 300 dpi is used when neither source
// gives one in that range.
constexpr int kMinBelievableDpi = 70;
constexpr int kMaxBelievableDpi = 2400;
constexpr int kDpiWhenNothingIsKnown = 300;

// tesseract calls this through the monitor while it works; true stops it. `check` is the
// CancelCheck put in cancel_this.
bool Cancelled(void* check, int /*words*/) {
  const CancelCheck& cancel = *static_cast<const CancelCheck*>(check);
  return cancel && cancel();
}

// The picture's own horizontal resolution wins, then `dpi`, then 300. A TIFF carrying 0 dpi with
// dpi 600 gets 600; both 0 gives 300.
int ResolutionOf(Pix* page, int dpi) {
  const int own = pixGetXRes(page);
  if (own >= kMinBelievableDpi && own <= kMaxBelievableDpi) return own;
  if (dpi >= kMinBelievableDpi && dpi <= kMaxBelievableDpi) return dpi;
  return kDpiWhenNothingIsKnown;
}

// tesseract writes its remarks ("Detected 35 diacritics"...) to standard error unless told
// otherwise; the setting is one for the whole process.
void QuietTesseract() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A throwaway API object, used only to set the variable.
    tesseract::TessBaseAPI settings;
    settings.SetVariable("debug_file", "/dev/null");
  });
}

// Words come out of tesseract as new[]-allocated text.
std::string TakeText(char* text) {
  std::string out = text ? text : "";
  delete[] text;
  return out;
}

}  // namespace

struct RecognitionEngine::Tesseract {
  tesseract::TessBaseAPI api;
};

RecognitionEngine::RecognitionEngine(const std::string& language, const std::filesystem::path& tessdata)
    : tesseract_(std::make_unique<Tesseract>()) {
  QuietTesseract();
  // A non-zero result from Init means the language could not be loaded; loaded_ stays false and
  // Recognise returns loadError_.
  if (tesseract_->api.Init(tessdata.c_str(), language.c_str(), tesseract::OEM_DEFAULT) != 0) {
    loadError_ = "cannot load the recognition language \"" + language + "\" from " + tessdata.string();
    return;
  }
  // A whole scanned page: find its columns and blocks as tesseract does for a page by default.
  tesseract_->api.SetPageSegMode(tesseract::PSM_AUTO);
  loaded_ = true;
}

RecognitionEngine::~RecognitionEngine() {
  // End is called only for an engine whose Init succeeded.
  if (loaded_) tesseract_->api.End();
}

std::optional<job_pdf::PageText> RecognitionEngine::Recognise(Pix* page, int dpi, const CancelCheck& cancel,
                                                              std::string& error) {
  if (!loaded_) {
    error = loadError_;
    return std::nullopt;
  }
  // Called on every page because it acts on the calling thread, and the engine may be driven from
  // whichever thread recognises.
  KeepRecognitionToOneThread();
  tesseract::TessBaseAPI& api = tesseract_->api;
  api.SetImage(page);
  api.SetSourceResolution(ResolutionOf(page, dpi));
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &Cancelled;
  // tesseract's field is a plain void*; Cancelled only reads through it.
  monitor.cancel_this = const_cast<CancelCheck*>(&cancel);
  const int status = api.Recognize(&monitor);
  // The cancel check wins over the status, so a stop that tesseract reports as a failure still
  // returns with `error` empty, as a cancel.
  if (cancel && cancel()) {
    api.Clear();
    return std::nullopt;
  }
  if (status != 0) {
    api.Clear();
    error = "text recognition failed";
    return std::nullopt;
  }

  job_pdf::PageText text;
  text.imageWidth = pixGetWidth(page);
  text.imageHeight = pixGetHeight(page);
  // The iterator is owned here and freed on return.
  std::unique_ptr<tesseract::ResultIterator> word(api.GetIterator());
  bool lineStarts = true;
  if (word) {
    do {
      // Marks the first word of each text line, so the next kept word opens a new line; a line
      // whose words are all dropped opens none.
      if (word->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lineStarts = true;
      // In a do-while, continue jumps to the condition, so Next still advances past the skipped
      // word.
      if (word->Empty(tesseract::RIL_WORD)) continue;
      job_pdf::PlacedWord placed;
      placed.text = TakeText(word->GetUTF8Text(tesseract::RIL_WORD));
      int left = 0, top = 0, right = 0, bottom = 0;
      if (placed.text.empty() || !word->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
      placed.left = left;
      placed.top = top;
      placed.right = right;
      placed.bottom = bottom;
      // The emptiness test guarantees `back()` exists even if the first kept word was not flagged
      // as a line start.
      if (lineStarts || text.lines.empty()) text.lines.emplace_back();
      lineStarts = false;
      text.lines.back().words.push_back(std::move(placed));
    } while (word->Next(tesseract::RIL_WORD));
  }
  // The engine keeps its language; the page's pictures and results go.
  api.Clear();
  return text;
}

}  // namespace text_recognition
