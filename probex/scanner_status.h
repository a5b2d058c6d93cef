#pragma once
// The five fields of a status object that the bench reads, checked before any is used.
#include <optional>
#include <string>

#include "scanner_api/json_text.h"

namespace probex {

struct ScannerStatus {
  std::string state;            // printable form of "State"
  long long numImagesScanned = 0;
  std::string numImagesStored;  // printable forms, shown as they come
  std::string percentAvailable;
  long long errorNum = 0;
};

// The "Status" member of a reply document; nullopt (and `problem` says what is missing)
// when a field is absent or "NumImagesScanned" / "ErrorNum" is not a whole number.
std::optional<ScannerStatus> ReadScannerStatus(const scanner_api::Json& document, std::string& problem);

// "Scanner State: {}     Images Scanned: {}     Images Retrieved: {}     Images Stored on Scanner: {}     Memory Available: {}%"
std::string StatusLine(const ScannerStatus& status, long long imagesRetrieved);

// One line per member of `object`: the key filled with blanks to 30 characters, one blank,
// the value (texts as they are, anything else in its printable form), a line feed.
std::string InfoLines(const scanner_api::Json& object);

}  // namespace probex
