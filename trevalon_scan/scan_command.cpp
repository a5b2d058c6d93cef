#include "trevalon_scan/scan_command.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "request_rules/end_session_rule.h"
#include "scan_engine/settings_file.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/job_events.h"
#include "trevalon_scan/job_outcome.h"
#include "trevalon_scan/job_summary.h"
#include "trevalon_scan/progress_display.h"
#include "trevalon_scan/request_failure.h"
#include "trevalon_scan/scan_configuration_builder.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int UsageError(Console& console, const std::string& message) {
  console.err << "trevalon-scan: " << message << "\n";
  return EXIT_USAGE;
}

ProgressDisplay::Mode DisplayMode(const CommandLine& line, const Console& console) {
  if (line.quiet || line.json) return ProgressDisplay::Mode::Silent;
  return console.outIsTerminal ? ProgressDisplay::Mode::InPlace : ProgressDisplay::Mode::PerPage;
}

// The address and the saved configuration of a Capform settings file, or why it cannot be used.
std::string ReadReplay(const std::string& path, std::string& address, Json& configuration) {
  Json settings = scan_engine::DefaultSettings();
  std::string why;
  std::vector<std::string> skipped;
  const auto outcome = scan_engine::ReadSettingsFile(path, settings, why, &skipped);
  if (outcome != scan_engine::SettingsLoadResult::Outcome::Loaded) return why;
  for (const std::string& name : skipped) {
    if (name == "ScannerAddress" || name == "Configuration") {
      return "its member \"" + name + "\" is not " + (name == "Configuration" ? "an object" : "a text");
    }
  }
  if (address.empty()) address = settings["ScannerAddress"].get<std::string>();
  configuration = settings["Configuration"];
  return "";
}

}  // namespace

int RunScanCommand(const CommandLine& line, Console& console, StopRequests& stops, const ScanRunOptions& options) {
  // Until here Ctrl+C ends the program the ordinary way: nothing is open on the scanner yet.
  if (options.installSignalHandlers) stops.InstallSignalHandlers();
  std::string address = line.address;
  Json savedConfiguration = Json::object();
  if (!line.settingsFile.empty()) {
    const std::string problem = ReadReplay(line.settingsFile, address, savedConfiguration);
    if (!problem.empty()) {
      return UsageError(console, "--settings " + TerminalText(line.settingsFile) + ": " + problem);
    }
  }
  if (address.empty()) return UsageError(console, "the scanner's ADDRESS is missing (also from --settings)");

  std::error_code ec;
  fs::create_directories(line.outDir, ec);
  if (ec || !fs::is_directory(line.outDir)) {
    return UsageError(console, "--out " + TerminalText(line.outDir) + ": cannot make the folder" +
                                   (ec ? ": " + ec.message() : std::string()));
  }

  // Shared with the engine's threads, which may outlive this function after a second signal.
  auto events = std::make_shared<JobEvents>([&stops] { stops.Wake(); });
  auto display = std::make_shared<ProgressDisplay>(console, DisplayMode(line, console));
  auto engine =
      scan_engine::ScanningApp::Create(address, line.outDir, line.namePattern, events->Function(), options.timing);
  engine->KeepExistingFiles(true);  // a page never replaces a file already in the folder

  const scanner_api::RestResponse capabilities = engine->GetCapabilities();
  if (const auto failure = FailureOf(capabilities, "the capabilities request", true)) {
    console.err << "trevalon-scan: " << failure->message << "\n";
    return failure->exitCode;
  }
  ScanConfigurationBuilder builder(capabilities.json);
  for (const std::string& name : builder.ApplyDefaults(savedConfiguration)) {
    display->Note("warning: the scanner's default for \"" + TerminalText(name) + "\" is not applied");
  }
  for (const std::string& pair : line.sets) {
    std::string name, value;
    SplitSetting(pair, name, value);  // the command line has checked the form
    const std::string problem = builder.Set(name, value);
    if (!problem.empty()) return UsageError(console, "--set " + TerminalText(pair) + ": " + problem);
  }
  const Json& settings = builder.Settings();
  for (auto it = settings.begin(); it != settings.end(); ++it) engine->SetConfigSetting(it.key(), it.value());

  engine->SetPageSavedObserver([display](const scan_engine::SavedPage& page) {
    display->PageSaved(page.imageNumber, page.path, page.bytes);
  });

  const Clock::time_point start = Clock::now();
  const auto figures = [&] {
    const scan_engine::JobProgress progress = engine->Progress();
    return ProgressFigures{progress.scanned, progress.saved, progress.bytes,
                           std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)};
  };

  if (const int signal = stops.FirstSignal(); signal != 0) {
    // Stopped while the configuration was being checked: no session was opened.
    display->Note("stopped before the scan started");
    events->DetachOnCompleted();
    return EXIT_SIGNAL_BASE + signal;
  }
  engine->StartScanning(line.metadata);
  int handled = 0;
  bool endedAtOnce = false;
  while (!events->Completed()) {
    stops.Wait(options.refreshPeriod);
    const int requested = stops.Count();
    if (requested > handled) {
      if (handled == 0) {
        engine->AbortScan();
        display->Note("stopping: saving every page the scanner holds, then ending the session "
                      "(press Ctrl+C again to end the session at once)");
      }
      if (requested >= 2) {
        // A third signal ends the program the ordinary way.
        stops.RestoreSignalHandlers();
        display->Note("ending the session at once");
        request_rules::EndSessionRepeatingOnce([&engine] { return engine->WebApi().EndSession(); },
                                               request_rules::END_SESSION_REPEAT_WAIT);
        endedAtOnce = true;
        break;
      }
      handled = requested;
    }
    display->Refresh(figures());
  }
  const auto waitLimit = endedAtOnce ? options.endAtOnceWait : options.endWait;
  const Clock::time_point waitEnd = Clock::now() + waitLimit;
  while (!events->Completed() && Clock::now() < waitEnd) stops.Wait(options.refreshPeriod);
  scan_engine::ScanningApp::WaitForAllThreads(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(Clock::duration::zero(), waitEnd - Clock::now())));
  events->DetachOnCompleted();  // `stops` belongs to the caller, and a late thread may outlive this call
  display->Refresh(figures());
  display->Finish();

  JobFacts facts;
  facts.requests = events->Requests();
  facts.popups = events->Popups();
  facts.lastStatusText = events->LastStatusText();
  const scan_engine::JobProgress progress = engine->Progress();
  const std::vector<scan_engine::SavedPage> pages = engine->SavedPages();
  facts.scanned = progress.scanned;
  facts.saved = static_cast<long long>(pages.size());
  facts.sessionHeld = !engine->WebApi().SessionID().empty();
  facts.stopSignal = stops.FirstSignal();
  facts.endedAtOnce = endedAtOnce;
  JobOutcome outcome = JudgeJob(facts);

  JobSummary summary;
  summary.address = address;
  summary.folder = line.outDir;
  summary.scanned = facts.scanned;
  summary.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  summary.stopSignal = facts.stopSignal;
  for (const scan_engine::SavedPage& page : pages) {
    SummaryFile file{page.imageNumber, page.path, page.bytes, ""};
    if (line.metadata) file.metadataPath = page.metadataPath;
    summary.files.push_back(file);
  }
  if (line.pdf) WriteSummaryPdf(line, builder.Settings(), summary, outcome);
  summary.outcome = outcome;
  PrintSummary(line, console, summary);
  return outcome.exitCode;
}

}  // namespace trevalon_scan
