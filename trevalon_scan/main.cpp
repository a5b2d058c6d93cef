// trevalon-scan: scans from a Trevalon network scanner from a script or a terminal, with
// Capform's engine. Results on standard output, errors on standard error.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <chrono>
#include <cstdlib>

#include "scan_engine/scan_engine.h"
#include "scanner_api/http_transport.h"
#include "trevalon_scan/run.h"

int main(int argc, char** argv) {
  scanner_api::InitHttpOnce();
  std::ios::sync_with_stdio(true);
  trevalon_scan::StopRequests stops;
  trevalon_scan::Console console{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
  trevalon_scan::ScanRunOptions options;
  options.installSignalHandlers = true;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int exitCode = trevalon_scan::Run(args, console, stops, options);
  std::cout.flush();
  std::cerr.flush();
  // After a second stop signal the engine's last threads may still be finishing their requests;
  // they must not meet the program's static objects being destroyed.
  if (!scan_engine::ScanningApp::WaitForAllThreads(std::chrono::milliseconds(0))) std::_Exit(exitCode);
  return exitCode;
}
