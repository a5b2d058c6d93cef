// trevalon-scan: scans from a Trevalon network scanner from a script or a terminal, with
// Capform's engine. Results on standard output, errors on standard error.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "scan_engine/scan_engine.h"
#include "scanner_api/http_transport.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/run.h"

namespace {

// After the summary, a job stopped by a signal ends by that signal, so that the shell sees it
// (a loop over scanners stops at Ctrl+C instead of going on with the next one).
[[noreturn]] void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  std::_Exit(trevalon_scan::EXIT_SIGNAL_BASE + signal);  // not reached
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) must not end a job half-way: output stops, the job
  // finishes and ends its session.
  ::signal(SIGPIPE, SIG_IGN);
  scanner_api::InitHttpOnce();
  std::ios::sync_with_stdio(true);
  trevalon_scan::StopRequests stops;
  // The in-place progress line needs a terminal that can redraw a line.
  const char* term = std::getenv("TERM");
  const bool progressOnErr = ::isatty(STDERR_FILENO) == 1 && !(term && std::string(term) == "dumb");
  trevalon_scan::Console console{std::cin, std::cout, std::cerr, progressOnErr};
  trevalon_scan::ScanRunOptions options;
  options.installSignalHandlers = true;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int exitCode = trevalon_scan::Run(args, console, stops, options);
  std::cout.flush();
  std::cerr.flush();
  const int signal = stops.FirstSignal();
  if (signal != 0 && exitCode == trevalon_scan::EXIT_SIGNAL_BASE + signal) EndBySignal(signal);
  // After a second stop signal the engine's last threads may still be finishing their requests;
  // they must not meet the program's static objects being destroyed.
  if (!scan_engine::ScanningApp::WaitForAllThreads(std::chrono::milliseconds(0))) std::_Exit(exitCode);
  return exitCode;
}
