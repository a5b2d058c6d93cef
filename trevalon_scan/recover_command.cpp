/*
 * Recovers sessions that a session note in the output folder records as left open.
 * RunRecoverCommand checks the folder, removes stale part files and reads each note found there.
 * An unreadable note becomes an error plus an "unreadable note" entry, and when an address was
 * given, notes for other addresses are skipped. Each remaining note gets its own NoteRecovery,
 * which drives a scan engine in recovery mode and waits for its events while watching for stop
 * signals. It then judges the outcome into errors and exit codes and returns one JSON entry. The
 * shared CommandResult, display and Totals gather everything across notes for the final members.
 */
#include "trevalon_scan/recover_command.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

#include "durable_files/stale_part_files.h"
#include "scan_engine/scan_engine.h"
#include "session_notes/session_note.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/job_events.h"
#include "trevalon_scan/progress_display.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {
namespace {

namespace fs = std::filesystem;
using scanner_api::Json;
using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// An empty text becomes JSON null, so a missing address or session id reads as null rather than ""
// in the document.
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

// Only 2xx statuses count; a status of 0, which Judge reads as no answer, is not a success.
bool IsSuccess(long status) { return status >= 200 && status <= 299; }

// Singular only for exactly one: Pages(1) is "1 page", Pages(0) is "0 pages".
std::string Pages(long long n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

Json DiskFaultMember(const scan_engine::JobOutcome& outcome, const std::string& folder) {
  // Null unless both hold: a disk fault with the session ended leaves nothing on the scanner to
  // fetch, so no member is written.
  if (!outcome.diskFault || !outcome.sessionLeftOpen) return Json();
  Json fault = Json::object();
  fault["folder"] = outcome.diskFault->folder;
  fault["reason"] = outcome.diskFault->reason;
  fault["sessionId"] = TextOrNull(outcome.sessionId);
  // The command is built from the --out folder rather than the fault's folder, so the user reruns
  // recover on the same folder that holds the note.
  fault["recover"] = RecoverCommandText(folder);
  return fault;
}

// Sums over every note, reported as the command's "saved" and "pagesLeft" members.
struct Totals {
  long long saved = 0;
  long long left = 0;
};

// One note's session, from its note to its end; adds to `result` what went wrong.
class NoteRecovery {
 public:
  // Holds references only, so the caller's objects must outlive the recovery; the display is
  // shared so the event callbacks keep it alive.
  NoteRecovery(const CommandLine& line, Console& console, StopRequests& stops, const ScanRunOptions& options,
               std::shared_ptr<ProgressDisplay> display, CommandResult& result)
      : line_(line), console_(console), stops_(stops), options_(options), display_(std::move(display)),
        result_(result) {}

  // Recovers one session, adds its newly saved and left counts to totals, and returns its sessions
  // entry.
  Json Run(const session_notes::SessionNote& note, const std::string& notePath, Totals& totals);

 private:
  // Turns the outcome into errors and exit codes on result_; an unknown session adds nothing.
  void Judge(const session_notes::SessionNote& note, const scan_engine::JobOutcome& outcome,
             const std::vector<RequestRecord>& requests, const std::vector<PopupError>& popups);

  const CommandLine& line_;
  Console& console_;
  StopRequests& stops_;
  const ScanRunOptions& options_;
  std::shared_ptr<ProgressDisplay> display_;
  CommandResult& result_;
};

Json NoteRecovery::Run(const session_notes::SessionNote& note, const std::string& notePath, Totals& totals) {
  // The first callback only wakes the stop wait, so the loop below rechecks Completed without
  // sleeping a full refreshPeriod; the others forward saved pages and diagnostics to the display.
  auto events = JobEvents::Create([&stops = stops_] { stops.Wake(); },
                                  [display = display_](const scan_engine::SavedPage& page) {
                                    display->PageSaved(page.imageNumber, page.path, page.bytes);
                                  },
                                  [display = display_](const std::string& text) { display->Diagnostic(text); });
  // The note's own address and name pattern are used, so recovered pages land in --out under the
  // scan's names.
  auto engine = scan_engine::ScanningApp::Create(note.address, line_.outDir, note.namePattern, events->Function(),
                                                 options_.timing);
  engine->SetFileSystemCalls(options_.fileCalls);
  engine->SetPageSavedObserver(events->PageSavedObserver());
  engine->SetRequestObserver(events->RequestObserver());
  // A disk fault during recovery leaves the session open, so its pages stay on the scanner for
  // another run.
  engine->SetDiskFaultHandler([](const scan_engine::DiskFault&) { return scan_engine::DiskFaultChoice::LeaveOpen; });
  display_->Note("fetching the pages of session " + TerminalText(note.sessionId) + " from " +
                 TerminalText(note.address) + " (" + TerminalText(notePath) + ")");
  engine->StartRecovery(note, notePath);
  // Signals counted before this session started are not treated as a stop; only a rise in the
  // count is.
  int handled = stops_.Count();
  bool stopped = false;
  while (!events->Completed()) {
    stops_.Wait(options_.refreshPeriod);
    // Only the first new signal aborts. Later ones just keep the loop waiting until the events
    // complete, since recovery has no forced end.
    if (stops_.Count() > handled && !stopped) {
      stopped = true;
      engine->AbortScan();
      display_->StopNote("stopping: pages not fetched yet stay on the scanner, and the note stays for the next run");
    }
  }
  // Threads get at most endWait; Detach then cuts the events off from the display and stops,
  // because a late thread may still run.
  scan_engine::ScanningApp::WaitForAllThreads(options_.endWait);
  events->Detach();

  const scan_engine::JobOutcome outcome = engine->Outcome();
  Judge(note, outcome, events->Requests(), events->Popups());

  // Pages the note already records as saved belong to the earlier run and are neither listed nor
  // counted. Example: if the engine reports pages 1 to 4 and the note holds 1 and 2, only 3 and 4
  // are listed and saved is 2.
  std::set<long long> noted;
  for (const auto& page : note.savedPages) noted.insert(page.number);
  Json pages = Json::array();
  long long saved = 0;
  std::set<long long> listed;
  for (const scan_engine::SavedPage& page : engine->SavedPages()) {
    if (noted.count(page.imageNumber)) continue;
    Json entry = Json::object();
    entry["number"] = page.imageNumber;
    entry["saved"] = true;
    entry["path"] = page.path;
    entry["bytes"] = page.bytes;
    entry["metadata"] = Json();
    entry["reason"] = Json();
    pages.push_back(entry);
    listed.insert(page.imageNumber);
    ++saved;
  }
  // A left page already listed as saved is skipped so no number appears twice; its reason depends
  // on whether the session is still open.
  for (const long long number : outcome.pagesLeft) {
    if (listed.count(number)) continue;
    Json entry = Json::object();
    entry["number"] = number;
    entry["saved"] = false;
    entry["path"] = Json();
    entry["bytes"] = Json();
    entry["metadata"] = Json();
    entry["reason"] = outcome.sessionLeftOpen ? "still on the scanner" : "not saved";
    pages.push_back(entry);
  }
  totals.saved += saved;
  totals.left += static_cast<long long>(outcome.pagesLeft.size());

  // Precedence: an unknown session wins over an open one, and an open one over pages left; with
  // none of these the session counts as recovered.
  std::string what = "recovered";
  if (outcome.unknownSession) {
    what = "unknown session";
  } else if (outcome.sessionLeftOpen) {
    what = "left open";
  } else if (!outcome.pagesLeft.empty()) {
    what = "failed";
  }
  // Human lines only without --quiet and --json; with --json the entry built below carries the
  // same facts.
  if (!line_.quiet && !line_.json) {
    if (outcome.unknownSession) {
      console_.out << "Session " << TerminalText(note.sessionId) << ": no longer on the scanner; note removed.\n";
    } else {
      console_.out << "Session " << TerminalText(note.sessionId) << ": saved " << Pages(saved) << " to "
                   << TerminalText(line_.outDir)
                   << (outcome.sessionLeftOpen ? "; session still open, note kept" : "; session ended") << ".\n";
    }
  }
  Json entry = Json::object();
  entry["note"] = notePath;
  entry["address"] = TextOrNull(note.address);
  entry["sessionId"] = TextOrNull(note.sessionId);
  entry["outcome"] = what;
  entry["pages"] = pages;
  entry["saved"] = saved;
  entry["pagesLeft"] = outcome.pagesLeft;
  // "none" when the scanner no longer knows the session, "open" when it was left open, "ended"
  // otherwise.
  entry["session"] = outcome.unknownSession ? "none" : (outcome.sessionLeftOpen ? "open" : "ended");
  entry["diskFault"] = DiskFaultMember(outcome, line_.outDir);
  return entry;
}

void NoteRecovery::Judge(const session_notes::SessionNote& note, const scan_engine::JobOutcome& outcome,
                         const std::vector<RequestRecord>& requests, const std::vector<PopupError>& popups) {
  // Not an error: the scanner no longer has the session, and Run tells the user the note was
  // removed.
  if (outcome.unknownSession) return;
  const std::string session = "session " + TerminalText(note.sessionId);
  // A disk fault that left the session open means pages are known to be on the scanner. The stderr
  // line is written even with --quiet and gives the exact recover command.
  if (outcome.sessionLeftOpen && outcome.diskFault) {
    AddError(result_, console_, EXIT_PAGES_ON_SCANNER,
             "pages cannot be written to " + TerminalText(outcome.diskFault->folder) + ": " +
                 TerminalText(outcome.diskFault->reason));
    const std::size_t left = outcome.pagesLeft.size();
    console_.err << "trevalon-scan: " << left << (left == 1 ? " scanned page is" : " scanned pages are")
                 << " still on the scanner in " << session << "; free space, then run: "
                 << TerminalText(RecoverCommandText(line_.outDir)) << "\n";
    return;
  }
  if (outcome.sessionLeftOpen) {
    // A session left open by a stop signal takes the signal's exit code (EXIT_SIGNAL_BASE plus the
    // signal) and no further error.
    if (const int signal = stops_.FirstSignal(); signal != 0) {
      result_.exitCode = WorseExit(result_.exitCode, EXIT_SIGNAL_BASE + signal);
      return;
    }
    // The status of the session could not be had: nothing was fetched, the note stays.
    long status = 0;
    // The last GetStatus record wins. Status stays 0 when none was recorded or the last got no
    // answer, and 0 is reported as no answer.
    for (const RequestRecord& r : requests) {
      if (r.request == "GetStatus") status = r.status;
    }
    if (status == 0) {
      AddError(result_, console_, EXIT_NO_ANSWER,
               "no answer from the scanner at " + TerminalText(note.address) + " about " + session +
                   "; its note stays for another try");
    } else {
      AddError(result_, console_, EXIT_SCANNER_ERROR,
               "the scanner's reply about " + session + " could not be used (HTTP " + std::to_string(status) +
                   "); its note stays for another try");
    }
    return;
  }
  for (const PopupError& popup : popups) {
    // Only the text before the first blank line is compared and shown; when there is no blank
    // line, npos keeps the whole message.
    const std::string first = popup.message.substr(0, popup.message.find("\n\n"));
    if (first.find(" not saved; ") != std::string::npos || first == "Unable to get image from scanner" ||
        first == "Unable to save image to disk") {
      continue;  // told with the count below
    }
    AddError(result_, console_, EXIT_SCANNER_ERROR, session + ": " + TerminalText(popup.title + ": " + first));
  }
  // Reached only with the session ended, so any page still left is gone from the scanner.
  if (!outcome.pagesLeft.empty()) {
    AddError(result_, console_, EXIT_PAGES_NOT_SAVED,
             session + ": " + Pages(static_cast<long long>(outcome.pagesLeft.size())) +
                 " could not be fetched; the scanner discarded them as the session ended");
  }
  bool ended = false;
  // The session counts as ended if any EndSession request got a 2xx answer, even after failed
  // tries.
  for (const RequestRecord& r : requests) {
    if (r.request == "EndSession" && IsSuccess(r.status)) ended = true;
  }
  if (!ended) {
    AddError(result_, console_, EXIT_SCANNER_ERROR, session + " could not be ended; its note stays");
  }
}

}  // namespace

std::string RecoverCommandText(const std::string& folder) {
  // Plain only when every byte is a letter, a digit or one of / . _ - + , : @ %, which a shell
  // takes as is; an empty folder is never plain and comes out as ''.
  const bool plain = !folder.empty() && std::all_of(folder.begin(), folder.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' ||
           c == '@' || c == '%';
  });
  std::string quoted = "'";
  // Each single quote becomes '\'': close the quote, add an escaped quote, reopen. Example: my
  // dir's becomes 'my dir'\''s'.
  for (const char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return "trevalon-scan recover --out " + (plain ? folder : quoted);
}

CommandResult RunRecoverCommand(const CommandLine& line, Console& console, StopRequests& stops,
                                const ScanRunOptions& options) {
  const Clock::time_point start = Clock::now();
  // Installed before any session is touched, so from here on a signal is counted by stops and
  // checked between notes.
  if (options.installSignalHandlers) stops.InstallSignalHandlers();
  CommandResult result;
  ProgressChoices choices;
  // Per-page lines are for people only; notes still show with --json but not with --quiet.
  choices.pageLines = !line.quiet && !line.json;
  choices.notes = !line.quiet;
  auto display = std::make_shared<ProgressDisplay>(console, choices);
  Json sessions = Json::array();
  Totals totals;

  std::error_code ec;
  // A missing folder is a usage error and no note is read; the document then lists no sessions.
  if (!fs::is_directory(line.outDir, ec)) {
    AddError(result, console, EXIT_USAGE, "--out " + TerminalText(line.outDir) + ": no such folder");
  } else {
    // Half-written pages of runs that were killed go first; they are never a page.
    durable_files::RemoveStalePartFiles(line.outDir);
    const std::vector<std::string> notes = session_notes::FindNotes(line.outDir);
    long long taken = 0;
    for (const std::string& path : notes) {
      // A signal stops the loop before the next note, and notes not reached are left untouched.
      if (stops.FirstSignal() != 0) break;
      std::string problem;
      const auto note = session_notes::ReadNote(path, problem);
      // The entry has every member Run's entries have, set to null or empty, so all sessions
      // entries share one shape.
      if (!note) {
        AddError(result, console, EXIT_USAGE, "the session note " + TerminalText(path) + " cannot be used: " +
                                                  TerminalText(problem));
        Json entry = Json::object();
        entry["note"] = path;
        entry["address"] = Json();
        entry["sessionId"] = Json();
        entry["outcome"] = "unreadable note";
        entry["pages"] = Json::array();
        entry["saved"] = 0;
        entry["pagesLeft"] = Json::array();
        entry["session"] = "none";
        entry["diskFault"] = Json();
        sessions.push_back(entry);
        continue;
      }
      // With an ADDRESS given, only notes for exactly that address are recovered; others are
      // neither counted nor listed.
      if (!line.address.empty() && note->address != line.address) continue;
      ++taken;
      NoteRecovery recovery(line, console, stops, options, display, result);
      sessions.push_back(recovery.Run(*note, path, totals));
    }
    // taken counts notes handed to NoteRecovery, not notes found, so a folder holding only
    // unreadable or skipped notes still prints this line.
    if (taken == 0 && !line.quiet && !line.json) {
      console.out << "No interrupted scan to recover in " << TerminalText(line.outDir) << ".\n";
    }
  }
  // A signal that broke the loop between notes still sets the exit code here, combined with any
  // earlier code through WorseExit.
  if (const int signal = stops.FirstSignal(); signal != 0) {
    result.exitCode = WorseExit(result.exitCode, EXIT_SIGNAL_BASE + signal);
  }
  result.members["address"] = TextOrNull(line.address);
  result.members["folder"] = line.outDir;
  result.members["sessions"] = sessions;
  result.members["saved"] = totals.saved;
  result.members["pagesLeft"] = totals.left;
  // Whole milliseconds turned into seconds: 1234 ms gives 1.234.
  result.members["seconds"] =
      static_cast<double>(duration_cast<milliseconds>(Clock::now() - start).count()) / 1000.0;
  return result;
}

}  // namespace trevalon_scan
