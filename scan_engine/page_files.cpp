#include "scan_engine/page_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "scanner_api/json_text.h"

namespace scan_engine {

bool FileHoldsPage(const std::string& path, std::uintmax_t& bytes) {
  std::error_code ec;
  bytes = std::filesystem::file_size(path, ec);
  if (ec || bytes == 0) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // A page fails at its first bytes; only a reply that is really JSON is read to its end.
  return !scanner_api::Json::accept(in);
}

void PrintDiagnostic(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace scan_engine
