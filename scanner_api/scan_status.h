#pragma once
// A scan status (the member "Status" of a status reply), read once into a typed record. Every
// job reads its statuses here, so a scanner's odd reply means the same to all of them.
//
// Unreadable: the reply is no object with an object "Status"; "State" is missing or not text;
// "NumImagesScanned" is missing, not a JSON whole number (the text "3" and 3.0 are not),
// negative or beyond 64 bits; "ErrorNum" is present but not a whole number. A job treats an
// unreadable status as a failed status request: it never reads it as "0 pages".
// "NumImagesStored" and "PercentAvailable" are shown, and the first bounds the count, but a
// missing or mistyped one does not make the status unreadable.
#include <cstdint>
#include <optional>
#include <string>

#include "scanner_api/json_text.h"

namespace scanner_api {

// "State" matched without regard to case; anything else is Unknown, its text kept.
enum class ScanState { Scanning, DoneScanning, Error, Idle, InSession, Unknown };

struct ScanStatus {
  ScanState state = ScanState::Unknown;
  std::string stateText;          // "State" exactly as sent
  std::int64_t errorNum = 0;      // 0 when the member is missing
  std::int64_t imagesScanned = 0; // "NumImagesScanned": the highest image number handed out
  std::optional<std::int64_t> imagesStored;      // none: missing or not a whole number from 0
  std::optional<std::int64_t> percentAvailable;  // none: missing or not a whole number
};

struct StatusReading {
  std::optional<ScanStatus> status;  // none: unreadable
  std::string problem;               // why not, in a few words (for the log); empty when read

  explicit operator bool() const { return status.has_value(); }
};

StatusReading ReadScanStatus(const Json& reply);

ScanState ScanStateOf(const std::string& stateText);

// Counts that cannot be believed. A scanner's images all either went to the job (which saves a
// page before it deletes it) or are still stored, so NumImagesScanned is at most the pages the
// job saved plus NumImagesStored; the slack covers a scanner whose stored count trails its
// scanned count by a few sheets. Without a stored count the bound is the pages saved plus the
// most pages any scanner of the kind holds (a few hundred in practice).
inline constexpr std::int64_t SCANNED_COUNT_SLACK = 64;
inline constexpr std::int64_t MOST_PAGES_HELD = 1000;

enum class CountCheck { Believable, WentDown, BeyondScanner };

// `highestSeen`: the highest NumImagesScanned this job has believed; `pagesSaved`: this job's
// pages on disk (deleted from the scanner or about to be).
CountCheck CheckScannedCount(const ScanStatus& status, std::int64_t highestSeen, std::int64_t pagesSaved);

// The status read and its count checked: a count that went down or is beyond the scanner makes
// the reading unreadable too, with the problem said.
StatusReading ReadCheckedScanStatus(const Json& reply, std::int64_t highestSeen, std::int64_t pagesSaved);

}  // namespace scanner_api
