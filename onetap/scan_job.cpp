#include "onetap/scan_job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

#include "job_pdf/job_pdf.h"
#include "page_verdict/page_verdict.h"
#include "job_pdf/job_pdf_name.h"
#include "request_rules/end_session_rule.h"
#include "request_rules/retry_rule.h"
#include "request_rules/stop_drain_rule.h"
#include "client_common/reply_stall_limit.h"
#include "durable_files/part_file.h"
#include "onetap/log_block.h"
#include "session_notes/rescue_texts.h"
#include "onetap/run_commands_model.h"
#include "onetap/scan_job_failures.h"
#include "platform/launcher.h"
#include "scanner_api/outside_numbers.h"
#include "scanner_api/outside_text.h"
#include "scanner_api/protocol.h"
#include "text_recognition/installed_languages.h"
#include "text_recognition/searchable_pdf.h"

namespace onetap {
namespace {

using scanner_api::HttpReply;
using scanner_api::IsExactSuccess;
using scanner_api::ScanState;

// A status value as the status line shows it: texts bare, numbers in decimal.
std::string ValueText(const scanner_api::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
  if (value.is_number_float()) return scanner_api::FormatShortestDouble(value.get<double>());
  return scanner_api::WriteJson(value);
}

// Onetap compares the state's text exactly; any other text is a state it does not know.
ScanState ExactState(const std::string& text) {
  static const std::pair<const char*, ScanState> kStates[] = {{"Scanning", ScanState::Scanning},
                                                              {"Done Scanning", ScanState::DoneScanning},
                                                              {"Error", ScanState::Error},
                                                              {"Idle", ScanState::Idle},
                                                              {"In Session", ScanState::InSession}};
  for (const auto& [name, state] : kStates)
    if (text == name) return state;
  return ScanState::Unknown;
}

// A 200 status reply read into the typed record, its count checked against what the job has
// seen and saved. The status line shows all five members, so each must be there.
scanner_api::StatusReading ReadStatusReply(const HttpReply& reply, long long highestSeen, long long pagesSaved,
                                           scanner_api::Json& document) {
  if (!scanner_api::TryParseJson(reply.body, document)) return {std::nullopt, "the reply is not JSON"};
  scanner_api::StatusReading reading = scanner_api::ReadCheckedScanStatus(document, highestSeen, pagesSaved);
  if (!reading) return reading;
  for (const char* member : {"ErrorNum", "NumImagesStored", "PercentAvailable"})
    if (!document["Status"].contains(member)) return {std::nullopt, std::string("\"") + member + "\" is missing"};
  return reading;
}

std::string PagesText(long long n) { return std::to_string(n) + (n == 1 ? " scanned page" : " scanned pages"); }

// The scan's resolution from the saved "dpi" value, 0 when it holds none.
int ScanDpi(const SettingValue& dpi) {
  constexpr std::int64_t kMaxDpi = std::numeric_limits<int>::max();
  std::optional<std::int64_t> number;
  if (const std::int64_t* whole = client_common::PickleInteger(dpi)) {
    if (*whole >= 1 && *whole <= kMaxDpi) number = *whole;
  } else if (const std::string* text = client_common::PickleText(dpi)) {
    number = scanner_api::ParseWholeNumber(*text, 1, kMaxDpi);
  }
  return number ? static_cast<int>(*number) : 0;  // a value no page size can come from is no DPI
}

}  // namespace

ScanJob::ScanJob(RunCommandsModel& panel) : panel_(panel), calls_(panel.FileCalls()) {}

scanner_api::HttpRequest ScanJob::Request(const std::string& method, const std::string& url,
                                          std::optional<std::string> body, scanner_api::BodyFileChooser bodyFile) const {
  scanner_api::HttpRequest request;
  request.method = method;
  request.url = url;
  request.body = std::move(body);
  request.bodyFile = std::move(bodyFile);
  request.bodyFileCalls = calls_;
  request.timeouts = client_common::ReplyTimeouts();
  return request;
}

HttpReply ScanJob::Send(const std::string& method, const std::string& url, std::optional<std::string> body) {
  HttpReply reply = scanner_api::SendHttp(Request(method, url, std::move(body), nullptr));
  if (!reply.received) throw JobFailure(method + " " + url + ": " + reply.failure);
  return reply;
}

HttpReply ScanJob::SendRepeating(const std::string& label, const std::string& method, const std::string& url,
                                 const std::function<bool(const HttpReply&)>& usable,
                                 scanner_api::BodyFileChooser bodyFile, bool* repeated) {
  const auto tried = request_rules::SendRepeatingOnce(
      [&] { return scanner_api::SendHttp(Request(method, url, std::nullopt, bodyFile)); },
      [&](const HttpReply& reply) {
        return request_rules::TryFacts{reply.received ? reply.status : 0, reply.received && usable(reply)};
      },
      panel_.Timing().retryWait,
      [&](const HttpReply& first) {
        // The first try stays in the log, so the second one is seen for what it is.
        if (first.received) panel_.LogButtonResponses(label, first);
        panel_.LogProgressString(label + ": " + (first.received ? "no usable reply" : "no reply") +
                                 ", sending it once more");
      });
  if (repeated) *repeated = tried.repeated;
  if (!tried.reply.received) throw JobFailure(method + " " + url + ": " + tried.reply.failure);
  return tried.reply;
}

std::string ScanJob::BaseUrl() const { return recovery_ ? recovery_->baseUrl : panel_.BaseUrl(); }

std::string ScanJob::PagePrefix() const { return recovery_ ? recovery_->prefix : panel_.Settings().filename; }

std::string ScanJob::PageStamp() const { return recovery_ ? recovery_->stamp : panel_.Fields().scanTimeStamp; }

std::string ScanJob::SessionQuery() const { return "?SessionId=" + panel_.Fields().sessionId; }

void ScanJob::Wait(std::chrono::milliseconds period) const { std::this_thread::sleep_for(period); }

void ScanJob::OnStartSession() {
  // The job's stamp is its own from the start: a scanner that scans after a start request the
  // job did not see succeed must not write into the previous job's names.
  const std::string stamp = scanner_api::TimeStampNow();
  panel_.UpdateFields([&](JobFields& f) {
    f.firstImageInBatchFileName.clear();
    f.scanTimeStamp = stamp;
  });
  bool sessionEnded = false;
  try {
    std::string body = SessionBodyText(panel_.Settings().ocpName);
    HttpReply reply = Send("POST", BaseUrl(), body);
    panel_.LogButtonResponses("Start Session (POST)", reply, body);
    if (!IsExactSuccess(reply.status)) {
      panel_.ReportStatusResponse(reply);
    } else {
      scanner_api::Json document;
      if (!scanner_api::TryParseJson(reply.body, document) || !document.is_object() ||
          !document.contains("SessionId") || !document["SessionId"].is_string())
        throw JobFailure("the session reply has no \"SessionId\"");
      panel_.Port()->EnableScannerNameInput(false);
      panel_.Port()->ShowJobRunning(true);
      panel_.UpdateFields([&](JobFields& f) { f.sessionId = document["SessionId"].get<std::string>(); });
      panel_.ReportStatus("Starting Scanning");
      // The note lets a later start fetch the pages should this run end before the session does.
      const OnetapSettings settings = panel_.Settings();
      session_notes::SessionNote note;
      note.program = "Onetap";
      note.address = panel_.HostUrl().substr(std::string("http://").size());
      note.sessionId = panel_.Fields().sessionId;
      note.userName = settings.ocpName;
      note.timeStamp = stamp;
      note.namePattern = settings.filename;
      std::error_code here;
      OpenNote(settings.outputDestination.empty() ? std::filesystem::current_path(here).string()
                                                  : settings.outputDestination,
               note);

      if (!panel_.StopRequested()) OnSetConfigBtn();
      if (!panel_.StopRequested()) OnStartScanning();
      Wait(panel_.Timing().afterStart);

      state_ = ScanState::Scanning;
      try {
        Guarded([&] {
          while (state_ == ScanState::Scanning) {
            if (panel_.StopRequested()) {
              lastError_ = "Scan Aborted";
              StopAndDrain();
              break;
            }
            Take(OnGetStatus(numFetched_));
            if (state_ == ScanState::Idle || state_ == ScanState::InSession) {
              state_ = ScanState::Error;
              popUpText_ = "Scanner did not transition to scanning state";
              break;
            }
            if (state_ == ScanState::Error) {
              if (errorNum_ != 0) lastError_ = scanner_api::ScannerErrorText(errorNum_);
              break;
            }
            if (state_ == ScanState::Unknown) {
              // A scanner in a state the job does not know may be feeding: it is stopped and
              // drained like any other before the job ends on it.
              const std::string unknown = stateText_;
              StopAndDrain();
              unknownState_ = unknown;
              state_ = ScanState::Error;
              break;
            }
            if (state_ != ScanState::Scanning) break;  // "Done Scanning"
            // A page that fails does not end the poll: the pages after it are fetched before
            // the session ends, which would discard them.
            FetchLoop(/*yieldToStop=*/true);
            Wait(panel_.Timing().pollPeriod);
          }
        });
        Guarded([&] {
          FetchLoop();           // what the poll left
          RetryFailedFetches();  // and a second try of an image that failed in it
        });
      } catch (const JobFailure&) {
        // A request that failed on both tries: before the job fails, the pages the scanner
        // still holds are fetched as far as it answers, so they do not go with the session.
        SaveWhatTheScannerHolds();
        throw;
      }
      if (const auto last = OnGetStatus(numFetched_, lastError_))
        numScanned_ = std::max(numScanned_, last->numImagesScanned);  // only to count what is left
      if (firstFailedImage_ != 0) state_ = ScanState::Error;

      // With a job PDF the session is ended before it is written, so the scanner is free
      // meanwhile; without one the file browser opens first and the session ends last.
      if (state_ == ScanState::Error) {
        if (!unknownState_.empty())
          popUpText_ = "Scanner returned an unknown scanner state: " + unknownState_;
        else if (errorNum_ != 0)
          popUpText_ = "Scanner reported an error code of " + lastError_;
        else if (popUpText_.empty())
          popUpText_ = "Scanner reported an error";
        TellPagesLeftOnTheScanner();
        if (!OnEndSession()) std::cout << "Failed to end session on error" << std::endl;
        if (panel_.Settings().saveJobAsPdf) SaveJobPdf();
        panel_.PopUp("Scan Failure!", popUpText_);
      } else {
        std::string jobPdf;
        if (panel_.Settings().saveJobAsPdf) {
          TellPagesLeftOnTheScanner();
          OnEndSession();
          sessionEnded = true;
          jobPdf = SaveJobPdf();
        }
        std::string shown = jobPdf.empty() ? panel_.Fields().firstImageInBatchFileName : jobPdf;
        if (panel_.Settings().imageFilePrefs == OPEN_FILE_EXPLORER && !shown.empty())
          platform::ShowFileInFolder(shown);
      }
    }
  } catch (const JobFailure& failure) {
    std::cout << "Onetap job: " << scanner_api::TextFromOutside(failure.what()) << std::endl;
    panel_.ReportStatus(NO_RESPONSE_TEXT);
    panel_.PopUp("Connection Failure!", NO_RESPONSE_TEXT);
  }
  if (!sessionEnded) {
    TellPagesLeftOnTheScanner();
    OnEndSession();
  }
}

void ScanJob::Take(const std::optional<ScannerStatus>& status) {
  if (!status) throw JobFailure("the status request failed during the poll");
  state_ = status->state;
  stateText_ = status->stateText;
  errorNum_ = status->errorNum;
  numScanned_ = status->numImagesScanned;
}

void ScanJob::SaveWhatTheScannerHolds() {
  if (diskFault_) return;  // the pages cannot be written: nothing more is fetched
  try {
    Guarded([&] {
      // A scanner that may still be scanning is stopped first.
      if (!stopSent_ && state_ == ScanState::Scanning) StopAndDrain();
      FetchLoop();
      RetryFailedFetches();
    });
  } catch (const JobFailure&) {
    // It answers no more: what is left stays on it until the end of the session.
  }
}

void ScanJob::StopAndDrain(bool fetch) {
  stopSent_ = true;
  const JobTiming& timing = panel_.Timing();
  const auto stopAsked = std::chrono::steady_clock::now();
  auto lastStop = stopAsked;
  OnStopScanning();
  Wait(timing.afterStop);
  // A scanner may finish the sheet in its feeder after the stop: it is polled until it has
  // stopped, and every page it reports is fetched before the session ends.
  while (true) {
    Take(OnGetStatus(numFetched_, lastError_));
    if (fetch) FetchLoop();
    if (state_ != ScanState::Scanning) break;
    const auto limit = panel_.Hurried() ? std::min(timing.stopDrainLimit, timing.hurriedDrainLimit) : timing.stopDrainLimit;
    if (!request_rules::AnotherDrainPoll(stopAsked, timing.pollPeriod, limit)) {
      drainCutShort_ = true;
      break;
    }
    // Still scanning well after the stop: it may not have heard it.
    if (std::chrono::steady_clock::now() - lastStop >= timing.stopResend) {
      OnStopScanning();
      lastStop = std::chrono::steady_clock::now();
    }
    Wait(timing.pollPeriod);
  }
}

void ScanJob::TellPagesLeftOnTheScanner() {
  if (pagesDiscarded_ >= 0 && !leftPagesTold_) {
    // The user chose to discard them: said in the status bar and the log, not asked again.
    leftPagesTold_ = true;
    const std::string text = "Pages not saved: " + std::to_string(pagesDiscarded_) +
                             (pagesDiscarded_ == 1 ? " scanned page is" : " scanned pages are") +
                             " discarded by the scanner as the session ends";
    panel_.LogProgressString(text);
    panel_.ReportStatus(text);
    return;
  }
  if (!drainCutShort_ || leftPagesTold_) return;
  leftPagesTold_ = true;
  const long long notSaved = std::max(0LL, numScanned_ - static_cast<long long>(savedPages_.size()));
  panel_.PopUp("Scanner Did Not Stop!",
               notSaved > 0 ? "The scanner did not stop scanning: " + PagesText(notSaved) +
                                  (notSaved == 1 ? " is" : " are") +
                                  " not saved. Ending the session discards them and any page it scans from now on."
                            : std::string("The scanner did not stop scanning. Ending the session discards any page "
                                          "it scans from now on."));
}

void ScanJob::FetchLoop(bool yieldToStop) {
  if (pagesDiscarded_ >= 0) return;  // the user let the scanner discard them
  while (nextImage_ <= numScanned_) {
    if (yieldToStop && panel_.StopRequested()) return;  // the poll sends the stop request first
    const long long n = nextImage_++;
    if (Saved(n)) continue;  // a recovered session's page saved before
    FetchAndDelete(n);
  }
}

bool ScanJob::Saved(long long n) const { return std::binary_search(savedNumbers_.begin(), savedNumbers_.end(), n); }

long long ScanJob::UnsavedCount() const {
  long long saved = 0;
  for (const long long n : savedNumbers_) saved += n <= numScanned_;
  return std::max(0LL, numScanned_ - saved);
}

void ScanJob::Guarded(const std::function<void()>& fetches) {
  try {
    fetches();
  } catch (const DiskFault&) {
    ResolveDiskFault();
  }
}

void ScanJob::ResolveDiskFault() {
  while (true) {
    // No page is fetched until the user has chosen, and none deleted that is not on disk: the
    // scanner is stopped (a feeder may still add pages, which the question counts).
    if (state_ == ScanState::Scanning || state_ == ScanState::Unknown) StopAndDrain(/*fetch=*/false);
    std::string folder = diskFault_->folder;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const long long left = UnsavedCount();
    panel_.LogProgressString("Pages cannot be written to " + folder + ": " + std::strerror(diskFault_->code) + "; " +
                             std::to_string(left) + " not saved");
    const std::string text = session_notes::DiskFaultText(folder, std::strerror(diskFault_->code), left);
    if (!panel_.AskRetryOrDiscard(session_notes::DISK_FAULT_TITLE, text)) {
      pagesDiscarded_ = left;
      diskFault_.reset();
      return;
    }
    retryFolder_ = diskFault_->folder;
    diskFault_.reset();
    panel_.LogProgressString("Retry: fetching the pages not saved");
    try {
      FetchLoop();
      RetryFailedFetches();
      return;
    } catch (const DiskFault&) {
      // Still not writable: asked again.
    }
  }
}

void ScanJob::PageNotWritable(long long n, const std::string& folder, int code) {
  if (code == 0) code = EIO;
  if (!diskFault_) diskFault_ = Unwritable{folder, code};
  panel_.LogProgressString("Unable to write image #" + std::to_string(n) + " to " + folder + ": " +
                           std::strerror(code));
}

void ScanJob::OpenNote(const std::string& folder, const session_notes::SessionNote& note) {
  if (!note_.Open(folder, note, calls_)) NoteProblem();
}

void ScanJob::NoteProblem() {
  panel_.LogProgressString("Cannot write the session note: " + note_.Error());
}

void ScanJob::RetryFailedFetches() {
  std::vector<long long> failed;
  failed.swap(fetchFailed_);
  if (pagesDiscarded_ >= 0) return;
  for (size_t i = 0; i < failed.size(); ++i) {
    try {
      FetchAndDelete(failed[i]);
    } catch (...) {
      // Those not yet tried again stay listed for a later try.
      fetchFailed_.insert(fetchFailed_.end(), failed.begin() + static_cast<std::ptrdiff_t>(i) + 1, failed.end());
      throw;
    }
  }
}

void ScanJob::FetchAndDelete(long long n) {
  int code = 0;
  try {
    code = OnGetImage(n);
  } catch (const JobFailure&) {
    // No reply on either try: the page is still on the scanner and is asked for again
    // if the scanner answers once more before the session ends.
    fetchFailed_.push_back(n);
    throw;
  }
  if (diskFault_) {
    // The page stays on the scanner and is the first one fetched again after Retry.
    if (n == nextImage_ - 1)
      nextImage_ = n;
    else
      fetchFailed_.push_back(n);
    throw DiskFault();
  }
  if (code != 0 && recovery_ && (lastImageStatus_ == 404 || lastImageStatus_ == 410)) {
    // The earlier run deleted it after saving it, before its note said so.
    panel_.LogProgressString("Image #" + std::to_string(n) + " is no longer on the scanner");
    return;
  }
  if (code != 0) {
    fetchFailed_.push_back(n);
    PageFailed(n, "OnGetImage", code);
    return;
  }
  ++numFetched_;
  code = OnDeleteImage(n);
  if (code != 0) PageFailed(n, "OnDeleteImage", code);  // the image stays on the scanner
}

void ScanJob::PageFailed(long long n, const std::string& operation, int code) {
  if (firstFailedImage_ != 0 && firstFailedImage_ != n) return;
  firstFailedImage_ = n;
  popUpText_ = panel_.Errors().GetErrorString(operation, code);
}

std::string ScanJob::SaveJobPdf() {
  if (savedPages_.empty()) return "";
  const OnetapSettings settings = panel_.Settings();
  const std::string folder = std::filesystem::path(savedPages_.front()).parent_path().string();
  // The prefix is followed by the image number, so the PDF's name is the prefix without it.
  const std::string path =
      job_pdf::JobPdfPath(folder, settings.filename + "%d", panel_.Fields().scanTimeStamp, savedPages_);
  panel_.LogProgressString("Writing to: " + path);
  const int dpi = ScanDpi(settings.dpi);
  const job_pdf::PdfResult result = job_pdf::WriteJobPdf(savedPages_, path, dpi);
  for (const std::string& page : result.leftOut) panel_.LogProgressString("Left out of the PDF: " + page);
  if (!result.written) {
    panel_.LogProgressString("PDF not saved: " + result.error);
    panel_.ReportStatus("Unable to save the job as one PDF: " + result.error);
    return "";
  }
  panel_.LogProgressString("PDF saved: " + std::to_string(result.pagesWritten) + " pages");
  panel_.Port()->JobPdfSaved(path);
  if (!result.leftOut.empty())
    panel_.ReportStatus("Saved " + path + " without " + std::to_string(result.leftOut.size()) +
                        " page file(s) that could not be read; see the Log tab");
  if (settings.makePdfSearchable) MakeJobPdfSearchable(path, dpi);
  if (settings.imageFilePrefs == VIEW && !platform::OpenWithDefaultViewer(path))
    panel_.ReportStatus("Unable to open " + path + " in the default viewer");
  return path;
}

void ScanJob::MakeJobPdfSearchable(const std::string& path, int scanDpi) {
  const std::string language = text_recognition::DefaultLanguage();
  if (language.empty()) {
    const std::string why = "no text recognition language is installed";
    panel_.LogProgressString("PDF not made searchable: " + why);
    panel_.ReportStatus("Unable to make the job PDF searchable: " + why);
    return;
  }
  // The progress stands in the status bar only while it runs.
  const std::string statusBefore = panel_.LastStatus();
  panel_.LogProgressString("Recognising text (" + language + "): " + path);
  panel_.Port()->ShowJobRunning(true);  // so that it can be aborted
  const text_recognition::SearchablePdfResult result = text_recognition::MakeSearchablePdf(
      savedPages_, path, scanDpi, language,
      [this](int page, int pages) { panel_.ReportStatus(text_recognition::RecognitionProgressText(page, pages)); },
      [this] { return panel_.StopRequested(); });
  panel_.Port()->ShowJobRunning(false);
  for (const std::string& page : result.unrecognised) panel_.LogProgressString("Without text: " + page);
  if (result.cancelled) {
    panel_.LogProgressString("Text recognition cancelled: the PDF keeps its pages without text");
    panel_.ReportStatus(statusBefore);
  } else if (!result.replaced) {
    panel_.LogProgressString("PDF not made searchable: " + result.error);
    panel_.ReportStatus("Unable to make the job PDF searchable: " + result.error);
  } else {
    panel_.LogProgressString("PDF made searchable: " + std::to_string(result.pagesRecognised) + " pages with text");
    if (result.unrecognised.empty())
      panel_.ReportStatus(statusBefore);
    else
      panel_.ReportStatus("Made " + path + " searchable but " + std::to_string(result.unrecognised.size()) +
                          " page(s) have no text; see the Log tab");
  }
}

void ScanJob::OnSetConfigBtn() {
  std::string body = panel_.Config().BodyText();
  HttpReply reply = Send("PUT", BaseUrl() + SessionQuery(), body);
  panel_.LogButtonResponses("Set Config (PUT)", reply, body);
  if (IsExactSuccess(reply.status))
    panel_.ReportStatus("Configuration Data Sent");
  else
    panel_.ReportStatusResponse(reply);
}

bool ScanJob::OnStartScanning() {
  const std::string url = BaseUrl() + "/StartScan" + SessionQuery();
  const HttpReply reply = scanner_api::SendHttp(Request("POST", url, std::nullopt, nullptr));
  if (reply.received) panel_.LogButtonResponses("Start Scan (POST)", reply);
  if (!IsExactSuccess(reply.status)) {
    if (reply.received) panel_.ReportStatusResponse(reply);
    // No reply or a server fault says nothing of whether the scan started: the status does.
    const bool unsure = !reply.received || request_rules::IsServerFault(reply.status);
    if (!unsure || !StartedAllTheSame()) {
      if (!reply.received) throw JobFailure("POST " + url + ": " + reply.failure);
      return false;
    }
  }
  panel_.ReportStatus("Starting Scanning");
  return true;
}

bool ScanJob::StartedAllTheSame() {
  panel_.LogProgressString("Start Scan (POST): asking the scanner whether it started");
  try {
    const std::optional<ScannerStatus> status = OnGetStatus(numFetched_);
    return status && (status->state == ScanState::Scanning || status->numImagesScanned > 0 ||
                      status->numImagesStored.value_or(0) > 0);
  } catch (const JobFailure&) {
    return false;  // no status to be had: the start's own failure path follows
  }
}

std::optional<ScannerStatus> ScanJob::OnGetStatus(long long numFetched, const std::string& lastError,
                                                  long* replyStatus) {
  // Read once per reply; a status that cannot be read (a count missing, mistyped, going down or
  // beyond the scanner) earns the request its second try like any stand-in answer.
  const auto readable = [this](const HttpReply& r) {
    scanner_api::Json document;
    return IsExactSuccess(r.status) && ReadStatusReply(r, numScanned_, numFetched_, document);
  };
  const HttpReply reply =
      SendRepeating("Get Status (GET)", "GET", BaseUrl() + "/status" + SessionQuery(), readable);
  panel_.LogButtonResponses("Get Status (GET)", reply);
  if (replyStatus) *replyStatus = reply.status;
  if (!IsExactSuccess(reply.status)) {
    panel_.ReportStatusResponse(reply);
    return std::nullopt;
  }
  scanner_api::Json document;
  const scanner_api::StatusReading reading = ReadStatusReply(reply, numScanned_, numFetched_, document);
  if (!reading) {
    panel_.LogProgressString("Get Status (GET): the status cannot be read: " + reading.problem);
    throw JobFailure("the status reply cannot be read: " + reading.problem);
  }
  const scanner_api::ScanStatus& status = *reading.status;
  panel_.ReportStatus(StatusLine(document["Status"], numFetched, lastError));
  return ScannerStatus{ExactState(status.stateText), status.stateText, status.errorNum, status.imagesScanned,
                       status.imagesStored};
}

std::string ScanJob::StatusLine(const scanner_api::Json& status, long long numFetched, const std::string& lastError) {
  std::string line;
  if (!lastError.empty()) line = "Scanner Error: " + lastError + "     ";
  line += "Scanner State: " + ValueText(status["State"]) +
          "     Images Scanned: " + ValueText(status["NumImagesScanned"]) +
          "     Images Retrieved: " + std::to_string(numFetched) +
          "     Images Stored in Scanner: " + ValueText(status["NumImagesStored"]) +
          "     Memory Available: " + ValueText(status["PercentAvailable"]) + "%";
  return line;
}

std::string ScanJob::OutputFolder(int& error) {
  error = 0;
  std::string destination = !retryFolder_.empty() ? retryFolder_
                            : recovery_             ? recovery_->folder
                                                    : panel_.Settings().outputDestination;
  std::error_code ec;
  if (destination.empty()) {
    // An empty destination means the working directory, never the root of the file system.
    std::string here = std::filesystem::current_path(ec).string();
    return here.empty() || here.back() == '/' ? here : here + "/";
  }
  if (!std::filesystem::exists(destination, ec)) {
    std::filesystem::create_directory(destination, ec);
    if (ec) {
      error = ec.value();
      return destination;
    }
  }
  if (destination.back() != '/') {
    std::string old = destination;
    destination += '/';
    if (!recovery_ && retryFolder_.empty())
      panel_.UpdateSettings([&](OnetapSettings& s) {
        if (s.outputDestination == old) s.outputDestination = destination;
      });
  }
  return destination;
}

int ScanJob::OnGetImage(long long n) {
  const std::string number = std::to_string(n);
  panel_.LogProgressString("OnGetImage #" + number);
  int folderError = 0;
  const std::string folder = OutputFolder(folderError);
  lastImageStatus_ = 0;
  if (folderError != 0) {
    // No folder to write into: the page is not asked for and stays on the scanner.
    PageNotWritable(n, folder, folderError);
    return 0;
  }
  std::string fileName;
  int claimError = 0;
  std::string partPath;  // where the body goes until it is complete and synced
  std::optional<std::string> notAnImage;  // the Content-Type of a reply that holds no page
  std::string extension;
  // The page verdict of the last body file judged, so the final reply is not read twice.
  std::string judgedFile;
  bool judgedPage = false;
  const auto isPage = [&](const HttpReply& r) {
    if (r.bodyFilePath.empty() || !r.fileError.empty()) return false;
    if (r.bodyFilePath != judgedFile) {
      judgedFile = r.bodyFilePath;
      judgedPage = page_verdict::JudgeFile(r.bodyFilePath, r.framing).isPage;
    }
    return judgedPage;
  };
  // The body could not be put into a file of its own: a disk fault, which a second try would
  // not mend, rather than a reply that is not the page.
  const auto diskFault = [&](const HttpReply& r) { return !r.fileError.empty() || partPath.empty(); };
  auto chooseFile = [&](long status, const scanner_api::HttpHeaders& headers) -> std::string {
    if (!IsExactSuccess(status)) return "";  // an error page stays in memory for its status text
    if (scanner_api::DeclaresTextOrJson(headers.Find("Content-Type"))) {
      notAnImage = headers.Find("Content-Type");
      return "";
    }
    extension = scanner_api::ImageExtensionFromContentType(headers.Find("Content-Type"));
    fileName = GetFileName(folder, PagePrefix(), PageStamp(), n, extension);
    panel_.LogProgressString("Writing to: " + fileName);
    partPath = durable_files::ClaimPartFile(fileName, calls_);
    claimError = partPath.empty() ? errno : 0;
    return partPath;
  };
  const std::string url = BaseUrl() + "/image/" + number + SessionQuery();
  HttpReply reply;
  try {
    reply = SendRepeating(
        "Get Image (GET)", "GET", url,
        [&](const HttpReply& r) {
          // A disk fault would not go better on a second try; anything else that is not the page would.
          return IsExactSuccess(r.status) && !notAnImage && !fileName.empty() && (diskFault(r) || isPage(r));
        },
        [&](long status, const scanner_api::HttpHeaders& headers) {
          // A new try starts afresh: what an earlier one left is gone.
          durable_files::DiscardPartFile(partPath);
          partPath.clear();
          fileName.clear();
          notAnImage.reset();
          judgedFile.clear();
          claimError = 0;
          return chooseFile(status, headers);
        });
  } catch (const JobFailure&) {
    durable_files::DiscardPartFile(partPath);  // a first try's body, when the second got no reply
    throw;
  }

  lastImageStatus_ = reply.status;
  int code = 0;
  const bool wholePage = IsExactSuccess(reply.status) && !notAnImage && !fileName.empty() && isPage(reply);
  // A 200 that is not the page (empty, cut under a closed connection, a stand-in page or
  // document) failed as any other status does; nothing gets its name.
  const bool notThePage =
      IsExactSuccess(reply.status) && !notAnImage && !fileName.empty() && !diskFault(reply) && !wholePage;
  if (notThePage || !IsExactSuccess(reply.status)) {
    durable_files::DiscardPartFile(partPath);
    panel_.ReportStatusResponse(reply);
    code = panel_.Errors().GetNextReturnCode();
    panel_.Errors().SetErrorString("OnGetImage", code,
                                   "Scanner returned a Status Code of " + std::to_string(reply.status) +
                                       "\nFailed to retrieve image #" + number);
  } else if (notAnImage) {
    panel_.ReportStatusResponse(reply);
    code = panel_.Errors().GetNextReturnCode();
    panel_.Errors().SetErrorString("OnGetImage", code,
                                   "Scanner returned no image (Content-Type: " + *notAnImage +
                                       ")\nFailed to retrieve image #" + number);
  } else {
    // Synced, renamed into place and the folder synced before the delete request can go out.
    // A name with the job's stamp never replaces a file (a clock set back, an hour repeated):
    // it takes the next free name. A prefix without the stamp overwrites, as it says.
    // A recovered session's pages never replace a file.
    const bool keepExisting = recovery_ || PagePrefix().find("%T") != std::string::npos;
    std::string placed;
    int writeError = 0;
    if (wholePage) {
      const durable_files::Placement placement = durable_files::CommitFile(
          reply.bodyFilePath, fileName,
          keepExisting ? durable_files::IfTaken::KeepExisting : durable_files::IfTaken::Replace, calls_);
      if (placement.durable) placed = placement.path;
      writeError = placement.errorCode;
    } else if (partPath.empty()) {
      writeError = claimError != 0 ? claimError : EIO;
    } else {
      writeError = reply.fileErrorCode != 0 ? reply.fileErrorCode : EIO;
    }
    bool saved = !placed.empty();
    if (!saved) durable_files::DiscardPartFile(partPath);
    if (!saved) PageNotWritable(n, folder, writeError);
    if (saved) {
      fileName = placed;
      panel_.UpdateFields([&](JobFields& f) {
        f.fileExt = extension;
        if (n == 1 && !recovery_) f.firstImageInBatchFileName = fileName;
      });
      PageFileSaved(n, fileName);
      panel_.Port()->PageSaved(n, fileName);
      // Before the delete: a run that ends now leaves a note that does not ask for it again.
      if (note_.IsOpen() && !note_.PageSaved(n, fileName)) NoteProblem();
    }
    // With the job saved as one PDF, "View" opens that PDF at the end instead of every page.
    const OnetapSettings settings = panel_.Settings();
    if (saved && settings.imageFilePrefs == VIEW && !settings.saveJobAsPdf && !recovery_)
      saved = platform::OpenWithDefaultViewer(fileName);
    if (!saved) {
      if (!reply.fileError.empty()) std::cout << "Error: Unable to write to disk: " << reply.fileError << std::endl;
      code = panel_.Errors().GetNextReturnCode();
      panel_.Errors().SetErrorString("OnGetImage", code, "Failed to save image to file: " + fileName);
    }
  }
  panel_.LogButtonResponses("Get Image (GET)", reply);
  return code;
}

void ScanJob::PageFileSaved(long long n, const std::string& fileName) {
  const auto at = std::upper_bound(savedNumbers_.begin(), savedNumbers_.end(), n);
  savedPages_.insert(savedPages_.begin() + (at - savedNumbers_.begin()), fileName);
  savedNumbers_.insert(at, n);
}

int ScanJob::OnDeleteImage(long long n, bool goneIsDone) {
  const std::string number = std::to_string(n);
  bool repeated = false;
  HttpReply reply = SendRepeating("Delete Image (Delete)", "DELETE", BaseUrl() + "/image/" + number + SessionQuery(),
                                  [](const HttpReply&) { return true; }, nullptr, &repeated);
  int code = 0;
  // A 404 or 410 to the second try: the first one deleted it.
  const bool deleted = IsExactSuccess(reply.status) ||
                       ((repeated || goneIsDone) && request_rules::DeleteDoneByEarlierTry(reply.status));
  if (!deleted) {
    panel_.ReportStatusResponse(reply);
    code = panel_.Errors().GetNextReturnCode();
    panel_.Errors().SetErrorString("OnDeleteImage", code,
                                   "Scanner returned a Status Code of " + std::to_string(reply.status) +
                                       "\nFailed to delete image #" + number);
  }
  panel_.LogButtonResponses("Delete Image (Delete)", reply);
  return code;
}

void ScanJob::OnStopScanning() {
  // Sending it twice does no harm, and a stop the scanner did not get costs its pages.
  HttpReply reply = SendRepeating("Stop Scan (POST)", "POST", BaseUrl() + "/StopScan" + SessionQuery(),
                                  [](const HttpReply&) { return true; });
  panel_.LogButtonResponses("Stop Scan (POST)", reply);
  if (IsExactSuccess(reply.status))
    panel_.ReportStatus("Stopping Scan");
  else
    panel_.ReportStatusResponse(reply);
}

bool ScanJob::OnEndSession() {
  bool replied = true;
  std::string sessionId = panel_.Fields().sessionId;
  if (!sessionId.empty()) {
    scanner_api::HttpRequest request;
    request.method = "DELETE";
    request.url = BaseUrl() + "?SessionId=" + sessionId;
    request.timeouts = client_common::ReplyTimeouts();
    // Only the outcome of the last try is shown; a first answer that came is still logged.
    const HttpReply reply = request_rules::EndSessionRepeatingOnce(
        [&request] { return scanner_api::SendHttp(request); }, panel_.Timing().endSessionRetry,
        [this](const HttpReply& first) {
          if (first.received) panel_.LogButtonResponses("End Session (DELETE)", first);
        });
    if (!reply.received) {
      replied = false;
      panel_.ReportStatus(NO_RESPONSE_TEXT);
    } else {
      panel_.LogButtonResponses("End Session (DELETE)", reply);
      if (IsExactSuccess(reply.status)) {
        panel_.UpdateFields([](JobFields& f) { f.sessionId.clear(); });
        if (!note_.Remove()) panel_.LogProgressString("Cannot remove the session note: " + note_.Error());
      } else
        panel_.ReportStatusResponse(reply);
    }
  }
  // Whatever the reply: the address can be edited again and the big button starts a job (once
  // the address has been checked: a recovery at start may come before that).
  panel_.Port()->EnableScannerNameInput(true);
  if (recovery_ && !panel_.ScannerIsThere())
    panel_.Port()->ShowWaiting();
  else
    panel_.Port()->ShowJobRunning(false);
  return replied;
}

std::string ScanJob::GetFileName(const std::string& destination, const std::string& prefix,
                                 const std::string& timeStamp, long long n, const std::string& extension) {
  std::string name;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (prefix.compare(i, 2, "%T") == 0) {
      name += timeStamp;
      ++i;
    } else {
      name += prefix[i];
    }
  }
  return destination + name + std::to_string(n) + "." + extension;
}

}  // namespace onetap
