#pragma once
// The five fields of a status reply, read defensively: a missing member or one of the
// wrong type reads as 0 (or an empty state) instead of failing the job.
#include <string>

#include "scanner_api/json_text.h"

namespace scan_engine {

struct ScanStatusFields {
  std::string state;
  long long errorNum = 0;
  long long imagesScanned = 0;
  long long imagesStored = 0;
  long long percentAvailable = 0;

  // From the whole reply; its member "Status" holds the fields.
  static ScanStatusFields FromReply(const scanner_api::Json& reply);
};

// The status line: its items joined by TEXT_SPACER.
std::string StatusLine(const ScanStatusFields& fields, long long imagesDownloaded, long long lastScannerError);

// Every "<...>" on one line replaced by one blank, then white space trimmed at both ends.
std::string WithoutHtmlTags(const std::string& text);

}  // namespace scan_engine
