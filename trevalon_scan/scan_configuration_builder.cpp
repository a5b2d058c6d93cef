#include "trevalon_scan/scan_configuration_builder.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

using scanner_api::ControlKind;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whole decimal text only: "300" yes, "300dpi", " 300" and "" no.
bool ParseInteger(const std::string& text, long long& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, out);
  return first != last && result.ec == std::errc() && result.ptr == last;
}

// A value as the window's controls read it: a text as it is, an integer in decimal.
std::string ValueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  return scanner_api::WriteJson(value);
}

}  // namespace

ScanConfigurationBuilder::ScanConfigurationBuilder(Json capabilities)
    : capabilities_(std::move(capabilities)), controls_(scanner_api::DeriveControls(capabilities_)) {}

const ControlDefinition* ScanConfigurationBuilder::Find(const std::string& name) const {
  for (const ControlDefinition& control : controls_) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

Json ScanConfigurationBuilder::AsControlValue(const ControlDefinition& control, const Json& value) const {
  if (control.kind == ControlKind::NumberBox) {
    long long number = 0;
    if (value.is_number_integer()) {
      number = value.get<long long>();
    } else if (!value.is_string() || !ParseInteger(value.get<std::string>(), number)) {
      return Json();
    }
    if (number < control.min || number > control.max) return Json();
    return number;
  }
  const std::string text = ValueText(value);
  const auto item = std::find(control.items.begin(), control.items.end(), text);
  if (item == control.items.end()) return Json();
  if (control.kind == ControlKind::IntegerDropDown) {
    long long number = 0;
    if (!ParseInteger(*item, number)) return Json();
    return number;
  }
  return *item;
}

std::vector<std::string> ScanConfigurationBuilder::ApplyDefaults(const Json& savedConfiguration) {
  std::vector<std::string> notApplied;
  auto defaults = capabilities_.find("Defaults");
  if (!capabilities_.is_object() || defaults == capabilities_.end() || !defaults->is_object()) return notApplied;
  const Json saved = savedConfiguration.is_object() ? savedConfiguration : Json::object();
  const scanner_api::SavedValueValidator validator(capabilities_, saved);
  for (auto it = defaults->begin(); it != defaults->end(); ++it) {
    const ControlDefinition* control = Find(it.key());
    if (!control) {
      // As in Capform's window: the later defaults are not applied either.
      notApplied.push_back(it.key());
      return notApplied;
    }
    const Json chosen = validator.InitialValue(it.key(), it.value());
    Json value = AsControlValue(*control, chosen);
    if (value.is_null() && chosen != it.value()) value = AsControlValue(*control, it.value());
    if (value.is_null()) {
      notApplied.push_back(it.key());
      continue;
    }
    settings_[it.key()] = value;
  }
  return notApplied;
}

std::string ScanConfigurationBuilder::Set(const std::string& name, const std::string& valueText) {
  const ControlDefinition* control = Find(name);
  if (!control) {
    std::string message = "the scanner has no setting \"" + TerminalText(name) + "\"";
    for (const ControlDefinition& other : controls_) {
      if (Lower(other.name) == Lower(name)) return message + "; did you mean \"" + TerminalText(other.name) + "\"?";
    }
    message += "; it offers: ";
    for (std::size_t i = 0; i < controls_.size(); ++i) message += (i ? ", " : "") + TerminalText(controls_[i].name);
    return message;
  }
  const Json value = AsControlValue(*control, Json(valueText));
  if (value.is_null()) {
    return "the scanner does not offer " + TerminalText(name) + "=" + TerminalText(valueText) +
           "; allowed: " + AllowedText(*control);
  }
  settings_[name] = value;  // an existing setting keeps its place
  return "";
}

std::string ScanConfigurationBuilder::AllowedText(const ControlDefinition& control) {
  if (control.kind == ControlKind::NumberBox) {
    return "a whole number from " + std::to_string(control.min) + " to " + std::to_string(control.max);
  }
  if (control.items.empty()) return "nothing (the scanner lists no values)";
  std::string text;
  for (std::size_t i = 0; i < control.items.size(); ++i) text += (i ? ", " : "") + TerminalText(control.items[i]);
  return text;
}

}  // namespace trevalon_scan
