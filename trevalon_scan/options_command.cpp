/*
 * Lists the scanner's settings from its capabilities reply. For each control the configuration
 * builder finds, it gathers the control's definitions and its default into a JSON entry. Unless
 * --json or --quiet is set, it then prints one aligned line per control. When the capabilities
 * request fails, the error is added and "settings" stays null.
 */
#include "trevalon_scan/options_command.h"

#include <algorithm>

#include "scanner_api/scanner_web_api.h"
#include "trevalon_scan/reply_printer.h"
#include "trevalon_scan/request_failure.h"
#include "trevalon_scan/scan_configuration_builder.h"
#include "trevalon_scan/setting_definitions.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

using scanner_api::ControlKind;

namespace {

// A kind outside the three cases gives "".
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

// "kind" and what the control allows: "min", "max" and "label", or "values".
void AddAllowance(Json& entry, const ControlDefinition& control) {
  entry["kind"] = KindName(control.kind);
  if (control.kind == ControlKind::NumberBox) {
    entry["min"] = control.min;
    entry["max"] = control.max;
    const Json& label = control.definition["Label"];  // a range record always has one
    // A string label is kept as it is. Any other label is rendered through ItemText.
    entry["label"] = label.is_string() ? label.get<std::string>() : scanner_api::ItemText(label);
    return;
  }
  Json values = Json::array();
  for (const std::string& item : control.items) {
    if (control.kind == ControlKind::IntegerDropDown) {
      // Integer items become JSON numbers, so "values" holds 300 rather than "300".
      values.push_back(Json::parse(item));  // decimal texts of integers, made by the derivation
    } else {
      values.push_back(item);
    }
  }
  entry["values"] = values;
}

// "default" is null when the defaults have no member by the control's name. "definitions" has one
// entry per SettingDefinition, with "with" null for a definition that has no condition.
Json SettingDocument(const ControlDefinition& control, const std::vector<SettingDefinition>& definitions,
                     const Json& defaults) {
  Json entry = Json::object();
  entry["name"] = control.name;
  AddAllowance(entry, control);
  auto found = defaults.find(control.name);
  entry["default"] = found != defaults.end() ? *found : Json();
  Json list = Json::array();
  for (const SettingDefinition& definition : definitions) {
    Json item = Json::object();
    item["with"] = definition.with ? Json{{"setting", definition.with->setting}, {"value", definition.with->value}}
                                   : Json();
    AddAllowance(item, definition.control);
    list.push_back(item);
  }
  entry["definitions"] = list;
  return entry;
}

}  // namespace

CommandResult RunOptionsCommand(const CommandLine& line, Console& console) {
  CommandResult result;
  result.members["address"] = line.address;
  result.members["settings"] = Json();
  scanner_api::TrevalonScannerWebApi api(line.address, "Scan App");
  const scanner_api::RestResponse reply = api.GetCapabilities();
  if (const auto failure = FailureOf(reply, "the capabilities request", true)) {
    AddError(result, console, failure->exitCode, failure->message);
    return result;
  }
  const ScanConfigurationBuilder builder(reply.json);
  // Defaults are used only when they form an object. Otherwise every default is null in the JSON
  // and "none" on the terminal.
  const Json defaults = reply.json.contains("Defaults") && reply.json["Defaults"].is_object()
                            ? reply.json["Defaults"]
                            : Json::object();
  Json settings = Json::array();
  // Definitions are kept by control index, so the printing loop reuses definitions[i] for
  // builder.Controls()[i] instead of deriving them again.
  std::vector<std::vector<SettingDefinition>> definitions;
  std::size_t nameWidth = 0;
  for (const ControlDefinition& control : builder.Controls()) {
    definitions.push_back(DefinitionsOf(reply.json, control.name));
    settings.push_back(SettingDocument(control, definitions.back(), defaults));
    // The width is measured on the same TerminalText form that is printed. Names of 3 and 10
    // characters give a width of 10, so the shorter name gets 9 spaces and the longer one 2.
    nameWidth = std::max(nameWidth, TerminalText(control.name).size());
  }
  result.members["settings"] = settings;
  if (line.json || line.quiet) return result;

  for (std::size_t i = 0; i < builder.Controls().size(); ++i) {
    const ControlDefinition& control = builder.Controls()[i];
    const std::string name = TerminalText(control.name);
    const std::string kind = KindName(control.kind);
    auto found = defaults.find(control.name);
    const std::string defaultText = found != defaults.end() ? ValueForTerminal(*found) : "none";
    // The kind column is 14 wide. The longest kind, "integer list" with 12 characters, still gets
    // 2 spaces.
    console.out << name << std::string(nameWidth - name.size() + 2, ' ') << kind
                << std::string(14 - kind.size(), ' ') << "default " << defaultText << "; allowed: "
                << AllowedText(definitions[i], true) << "\n";
  }
  // With no controls, only this line is printed.
  if (builder.Controls().empty()) console.out << "The scanner offers no settings.\n";
  return result;
}

}  // namespace trevalon_scan
