#pragma once
// `trevalon-scan ADDRESS scan`: one whole job with Capform's engine.
#include <chrono>

#include "scan_engine/scan_engine.h"
#include "trevalon_scan/command_line.h"
#include "trevalon_scan/command_result.h"
#include "trevalon_scan/console.h"
#include "trevalon_scan/stop_requests.h"

namespace trevalon_scan {

struct ScanRunOptions {
  scan_engine::EngineTiming timing;  // the engine's own one-second poll unless a test shortens it
  // How long the program waits for the engine's threads after the job has ended (the engine
  // bounds its own ending: the polls after a stop, the last pages, the end of the session),
  // and after a second stop signal ended the session at once.
  std::chrono::milliseconds endWait{90000};
  std::chrono::milliseconds endAtOnceWait{3000};
  std::chrono::milliseconds refreshPeriod{250};  // the in-place progress line
  // The program routes the stop signals to the job; tests send their requests directly.
  bool installSignalHandlers = false;
  // Every file system call of the pages and notes (tests make a disk full or read-only).
  durable_files::FileSystemCalls fileCalls;
};

// Members: see ScanMembers (job_summary.h).
CommandResult RunScanCommand(const CommandLine& line, Console& console, StopRequests& stops,
                             const ScanRunOptions& options);

}  // namespace trevalon_scan
