/*
 * Checks a reply document's "Status" object and turns it into a ScannerStatus, and formats the
 * one-line status summary and the aligned key/value listing used for info replies.
 * ReadScannerStatus reports the first problem it meets through `problem` and fills nothing on
 * failure.
 */
#include "probex/scanner_status.h"

#include "client_common/pretty_print.h"
#include "scanner_api/outside_numbers.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

namespace {

// Counts UTF-8 code points by skipping continuation bytes (top bits 10): "é" is two bytes but
// counts as one, so padding follows visible width rather than byte length.
size_t CodePoints(const std::string& utf8) {
  size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::optional<ScannerStatus> ReadScannerStatus(const scanner_api::Json& document, std::string& problem) {
  // The checks run in a fixed order, and `problem` describes the first one that fails.
  if (!document.is_object() || !document.contains("Status") || !document["Status"].is_object()) {
    problem = "no \"Status\" member";
    return std::nullopt;
  }
  const auto& status = document["Status"];
  for (const char* field : {"State", "NumImagesScanned", "NumImagesStored", "PercentAvailable", "ErrorNum"}) {
    if (!status.contains(field)) {
      problem = std::string("no \"") + field + "\" in \"Status\"";
      return std::nullopt;
    }
  }
  // Only these two fields must be whole numbers; the other three may be of any JSON type and are
  // shown in printable form.
  for (const char* field : {"NumImagesScanned", "ErrorNum"}) {
    if (!scanner_api::WholeNumberIn(status[field])) {
      problem = std::string("\"") + field + "\" is not a whole number";
      return std::nullopt;
    }
  }
  // Dereferencing here relies on the loop above having seen a value for this field.
  if (*scanner_api::WholeNumberIn(status["NumImagesScanned"]) > 2147483647) {
    problem = "\"NumImagesScanned\" is out of range";
    return std::nullopt;
  }
  ScannerStatus out;
  out.state = PrintableForm(status["State"]);
  out.numImagesScanned = status["NumImagesScanned"].get<long long>();
  out.numImagesStored = PrintableForm(status["NumImagesStored"]);
  out.percentAvailable = PrintableForm(status["PercentAvailable"]);
  out.errorNum = status["ErrorNum"].get<long long>();
  return out;
}

std::string StatusLine(const ScannerStatus& status, long long imagesRetrieved) {
  return "Scanner State: " + status.state + "     Images Scanned: " + std::to_string(status.numImagesScanned) +
         "     Images Retrieved: " + std::to_string(imagesRetrieved) +
         "     Images Stored on Scanner: " + status.numImagesStored + "     Memory Available: " +
         status.percentAvailable + "%";
}

std::string InfoLines(const scanner_api::Json& object) {
  std::string out;
  for (const auto& [key, value] : object.items()) {
    out += key;
    const size_t width = CodePoints(key);
    // Keys are padded to 30 code points and then get one more blank, so a value starts in column
    // 32; for example "Model" gets 25 + 1 blanks. Keys of 30 or more get only the single blank.
    if (width < 30) out.append(30 - width, ' ');
    out += ' ';
    out += PrintableForm(value);
    out += '\n';
  }
  return out;
}

}  // namespace probex
