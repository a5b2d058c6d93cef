/*
 * Writes each diagnostic line to standard output in one call, then flushes at once.
 */
#include "scan_engine/diagnostic_line.h"

#include <cstdio>

namespace scan_engine {

void PrintDiagnostic(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace scan_engine
