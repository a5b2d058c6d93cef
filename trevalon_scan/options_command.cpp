#include "trevalon_scan/options_command.h"

#include <algorithm>

#include "scanner_api/scanner_web_api.h"
#include "trevalon_scan/reply_printer.h"
#include "trevalon_scan/request_failure.h"
#include "trevalon_scan/scan_configuration_builder.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

using scanner_api::ControlKind;

namespace {

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::NumberBox:
      return "range";
    case ControlKind::IntegerDropDown:
      return "integer list";
    case ControlKind::TextDropDown:
      return "text list";
  }
  return "";
}

Json ControlDocument(const ControlDefinition& control, const Json& defaults) {
  Json entry = Json::object();
  entry["name"] = control.name;
  entry["kind"] = KindName(control.kind);
  if (control.kind == ControlKind::NumberBox) {
    entry["min"] = control.min;
    entry["max"] = control.max;
    if (control.definition.is_object() && control.definition.contains("Label")) {
      entry["label"] = control.definition["Label"];
    }
  } else {
    Json values = Json::array();
    for (const std::string& item : control.items) {
      if (control.kind == ControlKind::IntegerDropDown) {
        values.push_back(Json::parse(item));  // decimal texts of integers, made by the derivation
      } else {
        values.push_back(item);
      }
    }
    entry["values"] = values;
  }
  auto found = defaults.find(control.name);
  entry["default"] = found != defaults.end() ? *found : Json();
  return entry;
}

}  // namespace

int RunOptionsCommand(const CommandLine& line, Console& console) {
  scanner_api::TrevalonScannerWebApi api(line.address, "Scan App");
  const scanner_api::RestResponse reply = api.GetCapabilities();
  if (const auto failure = FailureOf(reply, "the capabilities request", true)) {
    console.err << "trevalon-scan: " << failure->message << "\n";
    return failure->exitCode;
  }
  const ScanConfigurationBuilder builder(reply.json);
  const Json defaults = reply.json.contains("Defaults") && reply.json["Defaults"].is_object()
                            ? reply.json["Defaults"]
                            : Json::object();

  if (line.json) {
    Json settings = Json::array();
    for (const ControlDefinition& control : builder.Controls()) settings.push_back(ControlDocument(control, defaults));
    console.out << scanner_api::WriteJsonIndented(Json{{"address", line.address}, {"settings", settings}}) << "\n";
    return 0;
  }
  if (line.quiet) return 0;

  std::size_t nameWidth = 0;
  for (const ControlDefinition& control : builder.Controls()) {
    nameWidth = std::max(nameWidth, TerminalText(control.name).size());
  }
  for (const ControlDefinition& control : builder.Controls()) {
    const std::string name = TerminalText(control.name);
    const std::string kind = KindName(control.kind);
    auto found = defaults.find(control.name);
    const std::string defaultText = found != defaults.end() ? ValueForTerminal(*found) : "none";
    console.out << name << std::string(nameWidth - name.size() + 2, ' ') << kind
                << std::string(14 - kind.size(), ' ') << "default " << defaultText << "; allowed: "
                << ScanConfigurationBuilder::AllowedText(control) << "\n";
  }
  if (builder.Controls().empty()) console.out << "The scanner offers no settings.\n";
  return 0;
}

}  // namespace trevalon_scan
