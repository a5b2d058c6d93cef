// Capform's walk over "Configuration" and "SubControls": one control definition per setting name.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"

namespace scanner_api {

namespace {

bool IsSkipped(std::string_view name) {
  auto sameIgnoringCase = [name](const std::string& skip) {
    return skip.size() == name.size() &&
           std::equal(skip.begin(), skip.end(), name.begin(), [](unsigned char a, unsigned char b) {
             return std::tolower(a) == std::tolower(b);
           });
  };
  return std::any_of(LIST_OF_CONTROLS_TO_SKIP.begin(), LIST_OF_CONTROLS_TO_SKIP.end(), sameIgnoringCase);
}

// A bound as a whole number, rounded towards the inside of the range; nothing for a non-number.
std::optional<long long> WholeBound(const Json& bound, bool isLower) {
  constexpr auto kMin = std::numeric_limits<long long>::min();
  constexpr auto kMax = std::numeric_limits<long long>::max();
  if (bound.is_number_unsigned()) {
    const auto u = bound.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<long long>(u);
  }
  if (bound.is_number_integer()) return bound.get<std::int64_t>();
  if (!bound.is_number_float()) return std::nullopt;
  const double d = isLower ? std::ceil(bound.get<double>()) : std::floor(bound.get<double>());
  if (d <= static_cast<double>(kMin)) return kMin;
  if (d >= static_cast<double>(kMax)) return kMax;
  return static_cast<long long>(d);
}

class ControlDeriver {
 public:
  explicit ControlDeriver(const Json& capabilities) {
    if (capabilities.is_object()) {
      if (auto it = capabilities.find("Configuration"); it != capabilities.end() && it->is_object())
        configuration_ = &*it;
      if (auto it = capabilities.find("SubControls"); it != capabilities.end() && it->is_object())
        IndexSubControls(*it);
    }
  }

  std::vector<ControlDefinition> Run() {
    if (configuration_) {
      for (auto it = configuration_->begin(); it != configuration_->end(); ++it) {
        if (!SubControlPass(it.key(), it.value(), true)) Add(it.key(), it.value());
      }
    }
    return std::move(controls_);
  }

 private:
  // Level 1 (a value, or the no-primary marker) -> level 2 (a setting name) -> its entry.
  // Hashed so that each lookup costs the same however many settings the scanner lists.
  void IndexSubControls(const Json& subControls) {
    for (auto byValue = subControls.begin(); byValue != subControls.end(); ++byValue) {
      if (!byValue->is_object()) continue;
      auto& bySetting = entries_[byValue.key()];
      for (auto entry = byValue->begin(); entry != byValue->end(); ++entry) {
        // An entry that is not an object, or an empty one, brings nothing.
        if (entry->is_object() && !entry->empty()) bySetting.try_emplace(entry.key(), &entry.value());
      }
    }
  }

  const Json* Entry(std::string_view element, std::string_view name) const {
    auto byValue = entries_.find(element);
    if (byValue == entries_.end()) return nullptr;
    auto entry = byValue->second.find(name);
    return entry == byValue->second.end() ? nullptr : entry->second;
  }

  void Add(const std::string& name, const Json& definition) {
    if (IsSkipped(name)) return;
    if (!names_.insert(name).second) return;  // the first definition of a name wins
    controls_.push_back(MakeControlDefinition(name, definition));
  }

  bool SubControlPass(const std::string& name, const Json& definition, bool recurse) {
    bool handled = false;
    auto visit = [&](std::string_view element) {
      const Json* entry = Entry(element, name);
      if (!entry) return;
      // Meeting an entry again adds nothing new (every name it brings was already tried),
      // except the deeper pass the first meeting may not have been allowed to make.
      auto [seen, first] = visited_.try_emplace(entry, recurse);
      if (!first && (seen->second || !recurse)) {
        handled = true;
        return;
      }
      seen->second = seen->second || recurse;

      if (auto self = entry->find(name); self != entry->end()) {  // no primary control
        handled = true;
        Add(name, *self);
        return;
      }
      if (!handled) {
        handled = true;
        Add(name, definition);
      }
      for (auto sub = entry->begin(); sub != entry->end(); ++sub) {
        Add(sub.key(), sub.value());
        if (recurse && sub->is_array()) SubControlPass(sub.key(), sub.value(), false);
      }
    };
    if (definition.is_array()) {
      for (const auto& element : definition) {
        if (element.is_string()) visit(element.get_ref<const std::string&>());
      }
    } else if (definition.is_object()) {
      for (auto it = definition.begin(); it != definition.end(); ++it) visit(it.key());
    }
    return handled;
  }

  const Json* configuration_ = nullptr;
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, const Json*>> entries_;
  std::unordered_map<const Json*, bool> visited_;  // entry -> met with the deeper pass allowed
  std::unordered_set<std::string> names_;
  std::vector<ControlDefinition> controls_;
};

}  // namespace

ControlDefinition MakeControlDefinition(const std::string& name, const Json& definition) {
  ControlDefinition control;
  control.name = name;
  control.definition = CopyJson(definition);
  if (ContainsMinMaxLabel(definition)) {
    const auto min = WholeBound(definition["Min"], true);
    const auto max = WholeBound(definition["Max"], false);
    if (min && max && *min <= *max) {
      control.kind = ControlKind::NumberBox;
      control.apiType = ApiType::Integer;
      control.min = *min;
      control.max = *max;
      return control;
    }
    // No whole number satisfies this range: an empty drop-down, nothing the scanner would refuse.
  }
  StrList list = ConvertListToStrList(definition);
  control.apiType = list.type;
  control.kind = list.type == ApiType::Integer ? ControlKind::IntegerDropDown : ControlKind::TextDropDown;
  control.items = std::move(list.items);
  return control;
}

std::vector<ControlDefinition> DeriveControls(const Json& capabilities) {
  return ControlDeriver(capabilities).Run();
}

}  // namespace scanner_api
