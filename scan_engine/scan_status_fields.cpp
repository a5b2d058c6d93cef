#include "scan_engine/scan_status_fields.h"

#include <climits>
#include <cmath>

#include "scan_engine/scan_engine.h"

namespace scan_engine {
namespace {

long long WholeNumber(const scanner_api::Json& status, const char* key) {
  const auto it = status.find(key);
  if (it == status.end()) return 0;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
      return 0;
    }
    return it->get<long long>();
  }
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // A fraction is cut off; a figure no whole number can hold reads as 0.
    if (std::isfinite(value) && std::fabs(value) < 9.0e18) return static_cast<long long>(value);
  }
  return 0;
}

}  // namespace

ScanStatusFields ScanStatusFields::FromReply(const scanner_api::Json& reply) {
  ScanStatusFields fields;
  if (!reply.is_object()) return fields;
  const auto status = reply.find("Status");
  if (status == reply.end() || !status->is_object()) return fields;
  const auto state = status->find("State");
  if (state != status->end() && state->is_string()) fields.state = state->get<std::string>();
  fields.errorNum = WholeNumber(*status, "ErrorNum");
  fields.imagesScanned = WholeNumber(*status, "NumImagesScanned");
  fields.imagesStored = WholeNumber(*status, "NumImagesStored");
  fields.percentAvailable = WholeNumber(*status, "PercentAvailable");
  return fields;
}

std::string StatusLine(const ScanStatusFields& fields, long long imagesDownloaded, long long lastScannerError) {
  std::string line = "Scanner State: " + fields.state;
  line += TEXT_SPACER + "Images Available: " + std::to_string(fields.imagesScanned);
  if (imagesDownloaded != 0) line += TEXT_SPACER + "Images Downloaded: " + std::to_string(imagesDownloaded);
  line += TEXT_SPACER + "Images Stored in Scanner: " + std::to_string(fields.imagesStored);
  line += TEXT_SPACER + "Memory Available: " + std::to_string(fields.percentAvailable);
  if (lastScannerError != 0) line += TEXT_SPACER + "Last Error: " + ScanningApp::GetScannerErrorFromCode(lastScannerError);
  return line;
}

std::string WithoutHtmlTags(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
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
  return out.substr(first, out.find_last_not_of(blanks) - first + 1);
}

}  // namespace scan_engine
