#include "trevalon_scan/scan_command.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "durable_files/stale_part_files.h"
#include "request_rules/end_session_rule.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/job_events.h"
#include "trevalon_scan/job_outcome.h"
#include "trevalon_scan/job_summary.h"
#include "trevalon_scan/output_folder.h"
#include "trevalon_scan/progress_display.h"
#include "trevalon_scan/recover_command.h"
#include "trevalon_scan/replay_settings.h"
#include "trevalon_scan/request_failure.h"
#include "trevalon_scan/scan_configuration_builder.h"
#include "trevalon_scan/scanner_wait.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

struct DetachOnReturn {
  JobEvents& events;
  ~DetachOnReturn() { events.Detach(); }
};

ProgressChoices Choices(const CommandLine& line, const Console& console) {
  ProgressChoices choices;
  choices.pageLines = !line.quiet && !line.json;
  choices.inPlace = !line.quiet && console.progressOnErr;
  choices.notes = !line.quiet;
  return choices;
}

// One scan from its checks to its summary. Every way out goes through Finish, so that the
// summary (and with --json the one document) is always there.
class ScanRun {
 public:
  ScanRun(const CommandLine& line, Console& console, StopRequests& stops, const ScanRunOptions& options)
      : line_(line), console_(console), stops_(stops), options_(options), start_(Clock::now()) {
    summary_.address = line.address;
    summary_.folder = line.outDir;
    summary_.dryRun = line.dryRun;
    summary_.pdf.asked = line.pdf;
    summary_.pdf.ocr = line.ocrLanguage;
    if (line.timeout) deadline_ = start_ + *line.timeout;
  }

  CommandResult Run();

 private:
  CommandResult Finish();
  CommandResult UsageError(const std::string& message) {
    AddError(result_, console_, EXIT_USAGE, message);
    return Finish();
  }
  bool StopAsked() const { return stops_.FirstSignal() != 0 || (deadline_ && Clock::now() >= *deadline_); }
  // A stop that came before the session: nothing is open on the scanner, nothing more is sent.
  CommandResult StoppedBeforeTheScan();
  bool WaitForFreeScanner();
  void RunJob();
  // The job's PDF (--pdf), made searchable with --ocr.
  void WritePdf();
  void StopJob(const std::string& cause, const std::string& note);
  ProgressFigures Figures() const;

  const CommandLine& line_;
  Console& console_;
  StopRequests& stops_;
  const ScanRunOptions& options_;
  const Clock::time_point start_;
  std::optional<Clock::time_point> deadline_;
  CommandResult result_;
  JobSummary summary_;
  std::shared_ptr<ProgressDisplay> display_;
  std::shared_ptr<JobEvents> events_;
  std::shared_ptr<scan_engine::ScanningApp> engine_;
  bool endedAtOnce_ = false;
  bool jobRan_ = false;
};

CommandResult ScanRun::Run() {
  // Until here Ctrl+C ends the program the ordinary way: nothing is open on the scanner yet.
  if (options_.installSignalHandlers) stops_.InstallSignalHandlers();
  Json savedConfiguration = Json::object();
  if (!line_.settingsFile.empty()) {
    const ReplaySettings replay = ReadReplaySettings(line_.settingsFile, console_.in);
    if (!replay.problem.empty()) {
      return UsageError("--settings " + TerminalText(line_.settingsFile) + ": " + replay.problem);
    }
    if (summary_.address.empty()) summary_.address = replay.address;
    savedConfiguration = replay.configuration;
  }
  if (summary_.address.empty()) return UsageError("the scanner's ADDRESS is missing (also from --settings)");

  // The engine's threads may outlive this function after a second signal: what they reach of
  // this call (the caller's `stops` and `console`) is detached before it returns.
  display_ = std::make_shared<ProgressDisplay>(console_, Choices(line_, console_));
  events_ = JobEvents::Create([this] { stops_.Wake(); },
                              [display = display_, &stops = stops_](const scan_engine::SavedPage& page) {
                                display->PageSaved(page.imageNumber, page.path, page.bytes);
                                stops.Wake();  // --max-pages counts saved pages
                              },
                              [display = display_](const std::string& line) { display->Diagnostic(line); });
  const DetachOnReturn detach{*events_};
  engine_ = scan_engine::ScanningApp::Create(summary_.address, line_.outDir, line_.namePattern, events_->Function(),
                                             options_.timing);
  engine_->KeepExistingFiles(true);  // a page never replaces a file already in the folder
  engine_->SetFileSystemCalls(options_.fileCalls);
  // A note beside the pages while the session is open: after a crash or a full disk,
  // `trevalon-scan recover` finds the session and fetches its pages.
  engine_->SetSessionNoteProgram("trevalon-scan");
  // Nobody to ask: the pages wait on the scanner, and the program says how to fetch them.
  engine_->SetDiskFaultHandler([](const scan_engine::DiskFault&) { return scan_engine::DiskFaultChoice::LeaveOpen; });

  // Checks first: the capabilities, then every --set value against them.
  const scanner_api::RestResponse capabilities = engine_->GetCapabilities();
  if (const auto failure = FailureOf(capabilities, "the capabilities request", true)) {
    AddError(result_, console_, failure->exitCode, failure->message);
    return Finish();
  }
  ScanConfigurationBuilder builder(capabilities.json);
  const scanner_api::DefaultsPassResult defaults = builder.ApplyDefaults(savedConfiguration);
  for (const std::string& name : defaults.notApplied) {
    display_->Note("warning: the scanner's default for \"" + TerminalText(name) + "\" is not applied");
  }
  if (defaults.stoppedAt) {
    display_->Note("warning: the scanner's defaults from \"" + TerminalText(*defaults.stoppedAt) +
                   "\" on are not applied: it has no setting of that name");
  }
  for (const std::string& pair : line_.sets) {
    std::string name, value;
    SplitSetting(pair, name, value);  // the command line has checked the form
    const std::string problem = builder.Set(name, value);
    if (!problem.empty()) return UsageError("--set " + TerminalText(pair) + ": " + problem);
  }
  const Json& settings = builder.Settings();
  for (auto it = settings.begin(); it != settings.end(); ++it) engine_->SetConfigSetting(it.key(), it.value());
  summary_.configuration = engine_->ScanConfiguration()["Configuration"];

  if (line_.dryRun) {
    // Exactly the body the job's configuration request would carry.
    if (!line_.json && !line_.quiet) {
      console_.out << scanner_api::CapformConfigurationText(engine_->ScanConfiguration()) << "\n";
    }
    return Finish();
  }
  if (StopAsked()) return StoppedBeforeTheScan();

  // The folder is made only now, and proven writable before the paper goes through.
  if (const std::string problem = MakeWritableFolder(line_.outDir); !problem.empty()) {
    return UsageError("--out " + TerminalText(line_.outDir) + ": " + TerminalText(problem));
  }
  // What a killed run of this program left half-written goes before new pages come.
  durable_files::RemoveStalePartFiles(line_.outDir);
  if (line_.wait && !WaitForFreeScanner()) return Finish();
  if (StopAsked()) return StoppedBeforeTheScan();

  RunJob();
  return Finish();
}

CommandResult ScanRun::StoppedBeforeTheScan() {
  if (const int signal = stops_.FirstSignal(); signal != 0) {
    summary_.stopped = SignalName(signal);
    result_.exitCode = WorseExit(result_.exitCode, EXIT_SIGNAL_BASE + signal);
    display_->StopNote("stopped before the scan started");
  } else {
    summary_.stopped = "timeout";
    result_.exitCode = WorseExit(result_.exitCode, EXIT_TIMED_OUT);
    display_->StopNote("the time limit (--timeout) was reached before the scan started");
  }
  return Finish();
}

bool ScanRun::WaitForFreeScanner() {
  const ScannerWait wait = trevalon_scan::WaitForFreeScanner(
      [this] { return engine_->GetScannerInfo(); }, *line_.wait, options_.timing.pollPeriod, stops_, deadline_,
      [this](const std::string& state) {
        display_->Note("the scanner is busy (" + TerminalText(state) + "); waiting up to " +
                       ProgressDisplay::FormatElapsed(*line_.wait) + " (--wait)");
      });
  switch (wait.outcome) {
    case ScannerWait::Outcome::Free:
      return true;
    case ScannerWait::Outcome::Stopped:
    case ScannerWait::Outcome::TimedOut:
      StoppedBeforeTheScan();
      return false;
    case ScannerWait::Outcome::NoAnswer:
      AddError(result_, console_, EXIT_NO_ANSWER, wait.failure);
      return false;
    case ScannerWait::Outcome::StillBusy:
      AddError(result_, console_, EXIT_STILL_BUSY,
               "the scanner was still busy (" + TerminalText(wait.state) + ") when --wait ran out");
      return false;
  }
  return false;
}

ProgressFigures ScanRun::Figures() const {
  const scan_engine::JobProgress progress = engine_->Progress();
  return ProgressFigures{progress.scanned, progress.saved, progress.bytes,
                         duration_cast<milliseconds>(Clock::now() - start_)};
}

void ScanRun::StopJob(const std::string& cause, const std::string& note) {
  summary_.stopped = cause;
  engine_->AbortScan();
  display_->StopNote(note);
}

void ScanRun::RunJob() {
  jobRan_ = true;
  engine_->SetPageSavedObserver(events_->PageSavedObserver());
  engine_->SetRequestObserver(events_->RequestObserver());
  engine_->StartScanning(line_.metadata);
  int handled = 0;  // stop signals looked at
  while (!events_->Completed()) {
    milliseconds pause = options_.refreshPeriod;
    if (deadline_ && summary_.stopped.empty()) {
      pause = std::clamp(duration_cast<milliseconds>(*deadline_ - Clock::now()), milliseconds(0), pause);
    }
    stops_.Wait(pause);
    if (const int requested = stops_.Count(); requested > handled) {
      int fresh = requested - handled;
      handled = requested;
      if (summary_.stopped.empty()) {
        StopJob(SignalName(stops_.FirstSignal()),
                "stopping: saving every page the scanner holds, then ending the session "
                "(press Ctrl+C again to end the session at once)");
        --fresh;
      }
      if (fresh > 0) {
        // A signal after the stop; a third one ends the program the ordinary way.
        stops_.RestoreSignalHandlers();
        display_->StopNote("ending the session at once");
        request_rules::EndSessionRepeatingOnce([this] { return engine_->WebApi().EndSession(); },
                                               request_rules::END_SESSION_REPEAT_WAIT);
        endedAtOnce_ = true;
        break;
      }
    }
    if (summary_.stopped.empty() && deadline_ && Clock::now() >= *deadline_) {
      StopJob("timeout", "the time limit (--timeout) was reached: saving every page the scanner holds, then "
                         "ending the session (press Ctrl+C to end the session at once)");
    }
    if (summary_.stopped.empty() && line_.maxPages && engine_->Progress().saved >= *line_.maxPages) {
      StopJob("max-pages", std::to_string(*line_.maxPages) +
                               " pages saved (--max-pages): saving every page the scanner holds, then ending "
                               "the session");
    }
    display_->Refresh(Figures());
  }
  const auto waitLimit = endedAtOnce_ ? options_.endAtOnceWait : options_.endWait;
  const Clock::time_point waitEnd = Clock::now() + waitLimit;
  while (!events_->Completed() && Clock::now() < waitEnd) stops_.Wait(options_.refreshPeriod);
  scan_engine::ScanningApp::WaitForAllThreads(
      duration_cast<milliseconds>(std::max(Clock::duration::zero(), waitEnd - Clock::now())));
  events_->Detach();  // a late thread may outlive this call
  display_->Refresh(Figures());
  display_->Finish();

  JobFacts facts;
  facts.requests = events_->Requests();
  facts.popups = events_->Popups();
  facts.lastStatusText = events_->LastStatusText();
  const scan_engine::JobProgress progress = engine_->Progress();
  const std::vector<scan_engine::SavedPage> saved = engine_->SavedPages();
  facts.saved = static_cast<long long>(saved.size());
  // The highest count the engine believed; when it could not read the count, what it said was
  // left on the scanner.
  facts.scanned = std::max(progress.scanned, facts.saved + events_->NotSavedAtEnd());
  const scan_engine::JobOutcome engineOutcome = engine_->Outcome();
  facts.leftOnScanner = engineOutcome.sessionLeftOpen && engineOutcome.diskFault.has_value();
  facts.sessionHeld = !engine_->WebApi().SessionID().empty() || facts.leftOnScanner;
  facts.stopSignal = stops_.FirstSignal() != 0 && summary_.stopped == SignalName(stops_.FirstSignal())
                         ? stops_.FirstSignal()
                         : 0;
  facts.timedOut = summary_.stopped == "timeout";
  facts.endedAtOnce = endedAtOnce_;
  const JobOutcome outcome = JudgeJob(facts);
  for (const std::string& error : outcome.errors) AddError(result_, console_, outcome.exitCode, error);
  result_.exitCode = WorseExit(result_.exitCode, outcome.exitCode);
  summary_.session = outcome.session;
  summary_.scanned = facts.scanned;
  if (facts.leftOnScanner) {
    const scan_engine::DiskFault& fault = *engineOutcome.diskFault;
    summary_.sessionId = engineOutcome.sessionId;
    summary_.pagesLeft = engineOutcome.pagesLeft;
    summary_.diskFolder = fault.folder;
    summary_.diskReason = fault.reason;
    summary_.recoverCommand = RecoverCommandText(line_.outDir);
    AddError(result_, console_, EXIT_PAGES_ON_SCANNER,
             "pages cannot be written to " + TerminalText(fault.folder) + ": " + TerminalText(fault.reason));
    // Also with --quiet: without it the pages are as good as lost.
    const std::size_t left = engineOutcome.pagesLeft.size();
    console_.err << "trevalon-scan: " << left << (left == 1 ? " scanned page is" : " scanned pages are")
                 << " still on the scanner in session " << TerminalText(engineOutcome.sessionId)
                 << "; free space, then run: " << TerminalText(summary_.recoverCommand) << "\n";
  }

  // Every page the scanner reported, saved or not.
  long long last = facts.scanned;
  for (const scan_engine::SavedPage& page : saved) last = std::max(last, page.imageNumber);
  for (long long number = 1; number <= last; ++number) {
    SummaryPage entry;
    entry.number = number;
    const auto found = std::find_if(saved.begin(), saved.end(), [number](const scan_engine::SavedPage& page) {
      return page.imageNumber == number;
    });
    if (found != saved.end()) {
      entry.saved = true;
      entry.path = found->path;
      entry.bytes = found->bytes;
      if (line_.metadata) entry.metadataPath = found->metadataPath;
    } else {
      entry.reason = NotSavedReason(facts.requests, number, endedAtOnce_);
      if (facts.leftOnScanner) entry.reason += "; still on the scanner";
    }
    summary_.pages.push_back(entry);
  }
  if (line_.pdf && facts.leftOnScanner) {
    display_->Note("warning: no PDF is written while pages are still on the scanner");
  } else if (line_.pdf) {
    WritePdf();
  }
}

void ScanRun::WritePdf() {
  RecognitionHooks hooks;
  hooks.progress = [display = display_](const std::string& line) { display->Refresh(line); };
  // A stop (or the time limit) before or while the pages are recognised keeps the PDF as it is.
  hooks.stop = [this] { return StopAsked(); };
  hooks.note = [display = display_](const std::string& text) { display->Note("warning: " + text); };
  WriteSummaryPdf(line_, summary_.configuration, summary_, result_, console_, hooks);
  display_->Finish();
  if (!summary_.pdf.recognitionStopped) return;
  const int signal = stops_.FirstSignal();
  const std::string cause = signal != 0 ? SignalName(signal) : "timeout";
  if (summary_.stopped == cause) return;  // the scan's own stop, told already
  // The scan had ended (or --max-pages stopped it): the stop came during the recognition.
  summary_.stopped = cause;
  const std::string note = "the PDF keeps its pages without text";
  if (signal != 0) {
    result_.exitCode = WorseExit(result_.exitCode, EXIT_SIGNAL_BASE + signal);
    display_->StopNote("stopped: " + note);
  } else {
    result_.exitCode = WorseExit(result_.exitCode, EXIT_TIMED_OUT);
    display_->StopNote("the time limit (--timeout) was reached: " + note);
  }
}

CommandResult ScanRun::Finish() {
  summary_.elapsed = duration_cast<milliseconds>(Clock::now() - start_);
  result_.members = ScanMembers(summary_);
  if (jobRan_) PrintClosingLines(line_, console_, summary_);
  return result_;
}

}  // namespace

CommandResult RunScanCommand(const CommandLine& line, Console& console, StopRequests& stops,
                             const ScanRunOptions& options) {
  ScanRun run(line, console, stops, options);
  return run.Run();
}

}  // namespace trevalon_scan
