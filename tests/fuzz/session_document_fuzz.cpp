// The session document and the status reply as the three programs read them: the status
// fields, the status lines, the member listings, and the current configuration read
// setting by setting at the paths of the configuration tab.
// (The identifier of a new session is read inside request handlers of all three programs,
// not by a function of its own, so it is not reached from here.)
#include <string>
#include <vector>

#include "scan_engine/scan_status_fields.h"
#include "client_common/capability_lookups.h"
#include "client_common/control_catalogue.h"
#include "client_common/pretty_print.h"
#include "probex/scanner_status.h"
#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"
#include "tests/fuzz/fuzz_support.h"
#ifdef FUZZ_WITH_ONETAP
#include "onetap/scan_job.h"
#endif

using scanner_api::Json;

namespace {

// The status line's fields, through the one status reader; an unreadable status shows zeros.
scan_engine::ScanStatusFields StatusLineFields(const scanner_api::Json& reply) {
  const scanner_api::StatusReading reading = scanner_api::ReadScanStatus(reply);
  return reading ? scan_engine::ScanStatusFields::Of(*reading.status) : scan_engine::ScanStatusFields{};
}

void ReadStatus(const Json& document) {
  std::string problem;
  const auto status = probex::ReadScannerStatus(document, problem);
  if (status) {
    const std::string line = probex::StatusLine(*status, 0);
    FUZZ_CHECK(line.rfind("Scanner State: ", 0) == 0 && line.back() == '%');
    FUZZ_CHECK(document.at("Status").at("ErrorNum").is_number_integer());
  } else {
    FUZZ_CHECK(!problem.empty());
  }

  const scan_engine::ScanStatusFields fields = StatusLineFields(document);
  (void)scan_engine::StatusLine(fields, 0, fields.errorNum);

  if (!document.is_object() || !document.contains("Status") || !document["Status"].is_object()) return;
  const Json& members = document["Status"];
  const std::string listing = probex::InfoLines(members);
  FUZZ_CHECK(members.empty() == listing.empty());
#ifdef FUZZ_WITH_ONETAP
  // Onetap builds its line only after it has found all five members.
  bool complete = true;
  for (const char* name : {"State", "ErrorNum", "NumImagesScanned", "NumImagesStored", "PercentAvailable"}) {
    complete = complete && members.contains(name);
  }
  if (complete) {
    const std::string line = onetap::ScanJob::StatusLine(members, 1, "Paper jam");
    FUZZ_CHECK(line.rfind("Scanner Error: Paper jam", 0) == 0);
  }
#endif
}

void ReadConfiguration(const Json& document) {
  for (const auto& controlEntry : client_common::ControlCatalogue()) {
    const std::vector<std::string> path{"Configuration", controlEntry.key};
    const Json fallback = controlEntry.kind == client_common::WidgetKind::Combo ? Json("") : Json(0);
    const Json value = scanner_api::GetFromDictionary(document, fallback, path);
    const Json* reached = fuzz::WalkKeys(document, path);
    FUZZ_CHECK(scanner_api::SameValue(value, reached ? *reached : fallback));
    (void)client_common::ValueText(value);
    (void)client_common::SpinNumber(value);
    (void)client_common::IsTruthy(value);
  }
  if (document.is_object() && document.contains("Configuration") && document["Configuration"].is_object()) {
    (void)probex::InfoLines(document["Configuration"]);
    (void)scanner_api::ConfigurationBodyText(document["Configuration"]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SilenceStandardOutput();
  Json document;
  if (!scanner_api::TryParseJson(fuzz::AsText(data, size), document)) return 0;
  ReadStatus(document);
  ReadConfiguration(document);
  (void)client_common::PrettyPrintDict(document);  // the log shows every reply this way
  return 0;
}
