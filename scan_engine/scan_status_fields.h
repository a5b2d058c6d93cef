#pragma once
// The five fields of a status as the status line shows them; a member the status did not hold
// shows as 0.
#include <string>

#include "scanner_api/scan_status.h"

namespace scan_engine {

struct ScanStatusFields {
  std::string state;
  long long errorNum = 0;
  long long imagesScanned = 0;
  long long imagesStored = 0;
  long long percentAvailable = 0;

  // From a status read by the one status reader.
  static ScanStatusFields Of(const scanner_api::ScanStatus& status);
};

// The status line: its items joined by TEXT_SPACER.
std::string StatusLine(const ScanStatusFields& fields, long long imagesDownloaded, long long lastScannerError);

// Every "<...>" on one line replaced by one blank, then white space trimmed at both ends.
std::string WithoutHtmlTags(const std::string& text);

}  // namespace scan_engine
