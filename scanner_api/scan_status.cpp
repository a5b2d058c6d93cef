/*
 * Reads a scanner status reply into a ScanStatus or a problem text, and can check its scanned
 * count against what the caller has seen. ReadScanStatus needs a "Status" object with a text State
 * and a non-negative whole NumImagesScanned. ErrorNum, when present, must be whole, while
 * NumImagesStored and PercentAvailable become none when they are not whole. ReadCheckedScanStatus
 * runs ReadScanStatus first, then CheckScannedCount, and turns a count that went down or passed
 * the bound into a problem text.
 */
#include "scanner_api/scan_status.h"

#include <algorithm>
#include <cctype>

#include "scanner_api/outside_numbers.h"

namespace scanner_api {
namespace {

StatusReading Unreadable(std::string problem) { return StatusReading{std::nullopt, std::move(problem)}; }

std::string Quoted(const char* member) { return std::string("\"") + member + "\""; }

}  // namespace

ScanState ScanStateOf(const std::string& stateText) {
  // Only ASCII letters are lowered, so "Done Scanning" matches DoneScanning; any text outside the
  // five gives Unknown.
  std::string lower = stateText;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "scanning") return ScanState::Scanning;
  if (lower == "done scanning") return ScanState::DoneScanning;
  if (lower == "error") return ScanState::Error;
  if (lower == "idle") return ScanState::Idle;
  if (lower == "in session") return ScanState::InSession;
  return ScanState::Unknown;
}

StatusReading ReadScanStatus(const Json& reply) {
  if (!reply.is_object()) return Unreadable("the reply is not a JSON object");
  const auto statusIt = reply.find("Status");
  if (statusIt == reply.end() || !statusIt->is_object()) return Unreadable("the reply has no \"Status\" object");
  const Json& status = *statusIt;

  ScanStatus out;
  const auto state = status.find("State");
  if (state == status.end()) return Unreadable("\"State\" is missing");
  if (!state->is_string()) return Unreadable("\"State\" is not text");
  out.stateText = state->get<std::string>();
  out.state = ScanStateOf(out.stateText);

  const auto scanned = status.find("NumImagesScanned");
  if (scanned == status.end()) return Unreadable(Quoted("NumImagesScanned") + " is missing");
  const auto count = WholeNumberIn(*scanned, 0);
  if (!count) {
    // is_number_integer also holds for unsigned values, so 18446744073709551615 and -1 are both
    // reported as out of range, while 2.0 or "3" are reported as not whole.
    const bool whole = scanned->is_number_integer();  // then negative or beyond 64 bits
    return Unreadable(Quoted("NumImagesScanned") + (whole ? " is out of range: " : " is not a whole number: ") +
                      scanned->dump());
  }
  out.imagesScanned = *count;

  if (const auto error = status.find("ErrorNum"); error != status.end()) {
    const auto number = WholeNumberIn(*error);
    if (!number) return Unreadable(Quoted("ErrorNum") + " is not a whole number: " + error->dump());
    out.errorNum = *number;
  }
  if (const auto stored = status.find("NumImagesStored"); stored != status.end()) {
    // A stored count that is negative or not whole is dropped without a problem text, and
    // CheckScannedCount then treats it as unknown.
    out.imagesStored = WholeNumberIn(*stored, 0);
  }
  if (const auto percent = status.find("PercentAvailable"); percent != status.end()) {
    // Any whole number is taken here, with no 0..100 range applied.
    out.percentAvailable = WholeNumberIn(*percent);
  }
  return StatusReading{out, {}};
}

CountCheck CheckScannedCount(const ScanStatus& status, std::int64_t highestSeen, std::int64_t pagesSaved) {
  if (status.imagesScanned < highestSeen) return CountCheck::WentDown;
  // Both sums stay far below 2^63: the stored count is checked to be at most kInt64Max, so
  // the bound is computed with saturation.
  const std::int64_t held = status.imagesStored ? *status.imagesStored : MOST_PAGES_HELD;
  // A negative pagesSaved counts as 0. With pagesSaved 10 and 5 stored, the bound is 15 +
  // SCANNED_COUNT_SLACK; with no stored count, it is 10 + MOST_PAGES_HELD with no slack.
  const std::int64_t base = std::max<std::int64_t>(pagesSaved, 0);
  const std::int64_t slack = status.imagesStored ? SCANNED_COUNT_SLACK : 0;
  std::int64_t bound = kInt64Max;
  // When the sum would pass kInt64Max, the bound stays at kInt64Max, so no count is rejected as
  // beyond the scanner.
  if (held <= kInt64Max - base - slack) bound = base + held + slack;
  if (status.imagesScanned > bound) return CountCheck::BeyondScanner;
  return CountCheck::Believable;
}

StatusReading ReadCheckedScanStatus(const Json& reply, std::int64_t highestSeen, std::int64_t pagesSaved) {
  StatusReading reading = ReadScanStatus(reply);
  if (!reading) return reading;
  const ScanStatus& status = *reading.status;
  switch (CheckScannedCount(status, highestSeen, pagesSaved)) {
    case CountCheck::Believable:
      return reading;
    case CountCheck::WentDown:
      return Unreadable("\"NumImagesScanned\" went down from " + std::to_string(highestSeen) + " to " +
                        std::to_string(status.imagesScanned));
    case CountCheck::BeyondScanner:
      return Unreadable("\"NumImagesScanned\" " + std::to_string(status.imagesScanned) +
                        " is more than the scanner can hold");
  }
  // Reached only for a CountCheck value outside the three cases handled above.
  return reading;
}

}  // namespace scanner_api
