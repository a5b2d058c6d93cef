// Capform's reading of a status reply: the reply packaged by the request layer, its JSON
// written again for the log, the five status fields the engine takes from it, the status
// line, the error text of a failed reply without its HTML, and the last status line of a job.
#include <string>

#include "scan_engine/scan_status_fields.h"
#include "scan_engine/status_after_scan.h"
#include "scanner_api/capabilities_json_values.h"
#include "scanner_api/json_text.h"
#include "scanner_api/protocol.h"
#include "scanner_api/rest_request.h"
#include "tests/fuzz/fuzz_support.h"

using scanner_api::Json;

namespace {

// The status line's fields, through the one status reader; an unreadable status shows zeros.
scan_engine::ScanStatusFields StatusLineFields(const scanner_api::Json& reply) {
  const scanner_api::StatusReading reading = scanner_api::ReadScanStatus(reply);
  return reading ? scan_engine::ScanStatusFields::Of(*reading.status) : scan_engine::ScanStatusFields{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const scanner_api::HttpReply reply = fuzz::ReplyFromText(fuzz::AsText(data, size));
  const scanner_api::RestResponse response = scanner_api::RestRequest::PackageResponse(reply);

  // The packaging rules hold for every reply.
  FUZZ_CHECK(response.status == reply.status);
  FUZZ_CHECK(response.success == (reply.status >= 200 && reply.status <= 299));
  FUZZ_CHECK(response.raw == reply.body);
  if (response.success) {
    Json decoded;
    if (scanner_api::TryParseJson(reply.body, decoded)) {
      FUZZ_CHECK(response.error.empty());
      FUZZ_CHECK(scanner_api::SameValue(response.json, decoded));
    } else {
      FUZZ_CHECK(response.error == "Failed to read response data");
      FUZZ_CHECK(response.json.is_object() && response.json.empty());
    }
  } else {
    FUZZ_CHECK(response.error == reply.body);
    FUZZ_CHECK(response.json.is_object() && response.json.empty());
  }

  // Every reply's decoded body is written again into its log block; it must read back.
  Json logged;
  FUZZ_CHECK(scanner_api::TryParseJson(scanner_api::WriteJson(response.json), logged));
  FUZZ_CHECK(scanner_api::SameValue(logged, response.json));

  // The engine reads the fields of a successful reply only, but the reader must take any value.
  const scan_engine::ScanStatusFields fields = StatusLineFields(response.json);
  const std::string line = scan_engine::StatusLine(fields, fields.imagesStored, fields.errorNum);
  FUZZ_CHECK(line.rfind("Scanner State: ", 0) == 0);
  FUZZ_CHECK(!scanner_api::ScannerErrorText(fields.errorNum).empty());

  const std::string after = scan_engine::StatusAfterScan(line);
  FUZZ_CHECK(after.find("Scanner State: Done Scanning") == 0);

  // A failed reply's body becomes the status line without its tags, trimmed.
  const std::string shown = scan_engine::WithoutHtmlTags(response.error);
  if (!shown.empty()) {
    FUZZ_CHECK(shown.front() != ' ' && shown.back() != ' ');
    FUZZ_CHECK(shown.size() <= response.error.size());
  }
  return 0;
}
