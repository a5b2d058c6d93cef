// Capform's reading of a capabilities document: the control derivation, and the choice
// between the scanner's default and a saved value for every setting. The input is the
// document, optionally followed by a NUL byte and a saved settings file ("settings.json",
// whose "Configuration" member holds the saved values).
//
// Acceptance of saved values is checked against a plain recursive model of the rule
// written here, so a fault in the indexed validator shows as a disagreement.
#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_defaults_pass.h"
#include "scanner_api/capabilities_json_values.h"
#include "tests/fuzz/fuzz_support.h"

using scanner_api::Json;

namespace {

// The model recurses; deeper documents are only run, not compared.
constexpr std::size_t kModelDepth = 100;

// Integers compare by value across signed and unsigned storage but never equal a float, so 1 and
// 1.0 differ; arrays compare element by element and objects key by key in iteration order, so
// equal sizes with different keys at one position fail.
bool ModelSame(const Json& a, const Json& b) {
  const bool ai = a.is_number_integer(), bi = b.is_number_integer();
  if (ai || bi) {
    if (!(ai && bi)) return false;
    // Mixed signedness: a negative signed value never matches, so -1 is not taken for the unsigned
    // 18446744073709551615, while signed 5 and unsigned 5 agree.
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      const Json& s = a.is_number_unsigned() ? b : a;
      const Json& u = a.is_number_unsigned() ? a : b;
      return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.is_number_unsigned() ? a.get<std::uint64_t>() == b.get<std::uint64_t>()
                                   : a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  // Past the integer case, differing kinds such as a float against a text are unequal at once.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!ModelSame(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !ModelSame(x.value(), y.value())) return false;
    }
    return true;
  }
  // Floats, texts, booleans and nulls fall through to plain equality.
  return a == b;
}

// Depth first, this gathers every member called name anywhere below node, including inside a
// matched value and inside arrays, in iteration order.
void ModelCollect(const Json& node, const std::string& name, std::vector<const Json*>& found) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (it.key() == name) found.push_back(&it.value());
      ModelCollect(it.value(), name, found);
    }
  } else if (node.is_array()) {
    for (const auto& item : node) ModelCollect(item, name, found);
  }
}

// Widening lets float bounds be compared with large unsigned or negative integers, e.g. Min -1 and
// Max 2.5 admit a saved 2.
long double AsLongDouble(const Json& number) {
  if (number.is_number_unsigned()) return static_cast<long double>(number.get<std::uint64_t>());
  if (number.is_number_integer()) return static_cast<long double>(number.get<std::int64_t>());
  return static_cast<long double>(number.get<double>());
}

// A value is accepted if Configuration lists it (array membership, or a text that is a key of an
// object), or if any SubControls member of that name lists it or is a range record holding it; a
// non-object document accepts nothing.
bool ModelAccepts(const Json& document, const std::string& name, const Json& saved) {
  if (!document.is_object()) return false;
  if (document.contains("Configuration") && document["Configuration"].is_object() &&
      document["Configuration"].contains(name)) {
    const Json& definition = document["Configuration"][name];
    if (definition.is_array()) {
      for (const auto& member : definition) {
        if (ModelSame(member, saved)) return true;
      }
    } else if (definition.is_object() && saved.is_string() && definition.contains(saved.get<std::string>())) {
      return true;
    }
  }
  // Without SubControls a value that Configuration did not accept is refused.
  if (!document.contains("SubControls")) return false;
  std::vector<const Json*> found;
  ModelCollect(document["SubControls"], name, found);
  for (const Json* value : found) {
    if (value->is_array()) {
      for (const auto& member : *value) {
        if (ModelSame(member, saved)) return true;
      }
    } else if (saved.is_number_integer() && value->is_object() && value->contains("Min") &&
               value->contains("Max") && value->contains("Label")) {
      const Json& min = (*value)["Min"];
      const Json& max = (*value)["Max"];
      if (min.is_number() && max.is_number() && AsLongDouble(min) <= AsLongDouble(saved) &&
          AsLongDouble(saved) <= AsLongDouble(max)) {
        return true;
      }
    }
  }
  return false;
}

// Each char is cast to unsigned char before tolower, as tolower requires for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Values worth trying as saved values for a control: what the document itself offers
// (each allowed value, the range ends and one past them) and what the settings file holds.
std::vector<Json> Candidates(const scanner_api::ControlDefinition& control, const Json& defaultValue,
                             const Json* saved) {
  // Order: saved value, default, each range end with its neighbours, up to eight allowed values,
  // then the digit text.
  std::vector<Json> out;
  if (saved) out.push_back(*saved);
  out.push_back(defaultValue);
  if (control.kind == scanner_api::ControlKind::NumberBox) {
    for (long long v : {control.min, control.max}) {
      out.emplace_back(v);
      // The guards keep v - 1 and v + 1 from overflowing at the ends of long long.
      if (v > LLONG_MIN) out.emplace_back(v - 1);
      if (v < LLONG_MAX) out.emplace_back(v + 1);
    }
  }
  if (control.definition.is_array()) {
    std::size_t taken = 0;
    for (const auto& member : control.definition) {
      // Only the first eight members of an allowed-value array are tried.
      if (++taken > 8) break;
      out.push_back(member);
    }
  }
  out.emplace_back(std::to_string(control.min));  // digits as a text never pass for a number
  return out;
}

}  // namespace

// The document is everything before the first NUL; with no NUL, substr(0, npos) takes the whole
// input and no settings are read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const std::size_t nul = input.find('\0');
  Json document;
  if (!scanner_api::TryParseJson(input.substr(0, nul), document)) return 0;
  // Saved values stay empty unless the settings parse as an object whose Configuration is an
  // object.
  Json savedMap = Json::object();
  if (nul != std::string_view::npos) {
    Json settings;
    if (scanner_api::TryParseJson(input.substr(nul + 1), settings) && settings.is_object() &&
        settings.contains("Configuration") && settings["Configuration"].is_object()) {
      savedMap = settings["Configuration"];
    }
  }

  const std::vector<scanner_api::ControlDefinition> controls = scanner_api::DeriveControls(document);
  std::set<std::string> names;
  for (const auto& control : controls) {
    FUZZ_CHECK(names.insert(control.name).second);  // one control per name
    // The comparison is case-insensitive, so "State" or "STATE" must not become a control either.
    FUZZ_CHECK(Lower(control.name) != "state");
    if (control.kind == scanner_api::ControlKind::NumberBox) {
      FUZZ_CHECK(control.min <= control.max);
      FUZZ_CHECK(control.items.empty());
    }
    if (control.kind == scanner_api::ControlKind::IntegerDropDown) {
      FUZZ_CHECK(control.apiType == scanner_api::ApiType::Integer);
      for (const auto& item : control.items) {
        // Integer drop-down items must be non-empty and made only of digits and minus signs.
        FUZZ_CHECK(!item.empty() && item.find_first_not_of("-0123456789") == std::string::npos);
      }
    }
  }

  // The recursive model is skipped for documents, and below for candidates, deeper than
  // kModelDepth.
  const bool compare = !scanner_api::NestedDeeperThan(document, kModelDepth);
  const scanner_api::SavedValueValidator validator(document);
  Json configuration = Json::object({{"Configuration", Json::object()}});
  const Json* defaults = fuzz::WalkKeys(document, {"Defaults"});
  for (const auto& control : controls) {
    // A missing or non-object Defaults, or a missing member, leaves the default a null Json.
    const Json defaultValue =
        defaults && defaults->is_object() && defaults->contains(control.name) ? (*defaults)[control.name] : Json();
    const Json* saved = savedMap.contains(control.name) ? &savedMap[control.name] : nullptr;
    for (const Json& candidate : Candidates(control, defaultValue, saved)) {
      const bool accepted = validator.IsAccepted(control.name, candidate);
      if (compare && !scanner_api::NestedDeeperThan(candidate, kModelDepth))
        FUZZ_CHECK(accepted == ModelAccepts(document, control.name, candidate));
      const Json chosen = validator.ChooseInitialValue(control.name, defaultValue, candidate);
      // A candidate wins only if true-valued, different from the default and accepted; a candidate
      // equal to the default always yields the default.
      const bool takesSaved = scanner_api::IsTrueValued(candidate) &&
                              !scanner_api::SameValue(candidate, defaultValue) && accepted;
      FUZZ_CHECK(scanner_api::SameValue(chosen, takesSaved ? candidate : defaultValue));
      // -1 stands for a chosen value not among the control's items.
      const int index = scanner_api::DropDownItemIndex(control, chosen);
      FUZZ_CHECK(index >= -1 && index < static_cast<int>(control.items.size()));
      (void)scanner_api::ControlAcceptsValue(control, chosen);
    }
    // The real initial value uses the saved value or a null Json, and only values the control
    // accepts enter the configuration.
    const Json applied = validator.ChooseInitialValue(control.name, defaultValue, saved ? *saved : Json());
    if (scanner_api::ControlAcceptsValue(control, applied)) configuration["Configuration"][control.name] = applied;
  }
  // The one-shot form answers as the validator does.
  if (!controls.empty()) {
    const auto& first = controls.front();
    // The first control's saved value is probed if present, otherwise the number 1.
    const Json probe = savedMap.contains(first.name) ? savedMap[first.name] : Json(1);
    FUZZ_CHECK(scanner_api::SavedValueIsAccepted(document, first.name, probe) == validator.IsAccepted(first.name, probe));
  }

  // The defaults pass writes only values its controls hold, each as the control writes it.
  const scanner_api::DefaultsPassResult pass = scanner_api::RunDefaultsPass(document, controls, savedMap);
  // Each setting the pass writes must name a derived control, and converting it through that
  // control must give back the same value.
  for (auto it = pass.settings.begin(); it != pass.settings.end(); ++it) {
    const auto control = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.name == it.key(); });
    FUZZ_CHECK(control != controls.end());
    const auto held = scanner_api::ControlValueFor(*control, it.value());
    FUZZ_CHECK(held && scanner_api::SameValue(*held, it.value()));
  }

  // The configuration sent to the scanner reads back as what was set.
  Json reread;
  // The configuration text must parse again and equal the record it was made from.
  FUZZ_CHECK(scanner_api::TryParseJson(scanner_api::CapformConfigurationText(configuration), reread));
  FUZZ_CHECK(scanner_api::SameValue(reread, configuration));
  return 0;
}
