/*
 * Copies a scanner status into the plain fields of the status line and joins them with
 * TEXT_SPACER. It also strips HTML-style tags from text. Of reads the status once, turning absent
 * optional counts into 0, and StatusLine only reads that copy.
 */
#include "scan_engine/scan_status_fields.h"

#include "scan_engine/scan_engine.h"

namespace scan_engine {

ScanStatusFields ScanStatusFields::Of(const scanner_api::ScanStatus& status) {
  ScanStatusFields fields;
  fields.state = status.stateText;
  fields.errorNum = status.errorNum;
  fields.imagesScanned = status.imagesScanned;
  fields.imagesStored = status.imagesStored.value_or(0);
  fields.percentAvailable = status.percentAvailable.value_or(0);
  return fields;
}

std::string StatusLine(const ScanStatusFields& fields, long long imagesDownloaded, long long lastScannerError) {
  std::string line = "Scanner State: " + fields.state;
  line += TEXT_SPACER + "Images Available: " + std::to_string(fields.imagesScanned);
  // A download count of zero leaves this item out. The stored-image and memory items always
  // appear.
  if (imagesDownloaded != 0) line += TEXT_SPACER + "Images Downloaded: " + std::to_string(imagesDownloaded);
  line += TEXT_SPACER + "Images Stored in Scanner: " + std::to_string(fields.imagesStored);
  line += TEXT_SPACER + "Memory Available: " + std::to_string(fields.percentAvailable);
  // Zero means there is no error to report, so the item is left out.
  if (lastScannerError != 0) line += TEXT_SPACER + "Last Error: " + ScanningApp::GetScannerErrorFromCode(lastScannerError);
  return line;
}

std::string WithoutHtmlTags(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // A tag cannot span lines. For "a<b\nc>d" the newline comes before any '>', so the '<' is
      // kept as text.
      const size_t close = text.find_first_of(">\n", i + 1);
      if (close != std::string::npos && text[close] == '>') {
        out += ' ';
        i = close + 1;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  const char* blanks = " \t\n\r\v\f";
  const size_t first = out.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // Only the ends are trimmed. For " <b>x</b> " the tags become blanks, giving "  x  ", which
  // trims to "x".
  return out.substr(first, out.find_last_not_of(blanks) - first + 1);
}

}  // namespace scan_engine
