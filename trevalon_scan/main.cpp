// trevalon-scan: scans from a Trevalon network scanner from a script or a terminal, with
// Capform's engine. Results on standard output, errors on standard error.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "scanner_api/http_transport.h"
#include "trevalon_scan/run.h"

int main(int argc, char** argv) {
  scanner_api::InitHttpOnce();
  std::ios::sync_with_stdio(true);
  trevalon_scan::StopRequests stops;
  stops.InstallSignalHandlers();
  trevalon_scan::Console console{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int exitCode = trevalon_scan::Run(args, console, stops);
  std::cout.flush();
  return exitCode;
}
