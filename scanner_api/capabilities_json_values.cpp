/*
 * Provides value helpers for scanner JSON: exact integer equality across signed and unsigned
 * storage, deep equality, deep copy, comparison of an integer with any number, and a nesting-depth
 * test. SameValue, CopyJson and NestedDeeperThan walk the tree with an explicit stack of pointer
 * pairs, so their call depth does not grow with the document's nesting. Integers count as one kind
 * whatever their signedness, so 5 stored unsigned equals 5 stored signed.
 */
#include "scanner_api/capabilities_json_values.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace scanner_api {

bool IsInteger(const Json& value) { return value.is_number_integer(); }

namespace {

// Compares two integers of either signedness exactly.
bool SameInteger(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned())
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  if (!a.is_number_unsigned() && !b.is_number_unsigned())
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  const Json& s = a.is_number_unsigned() ? b : a;
  const Json& u = a.is_number_unsigned() ? a : b;
  const auto sv = s.get<std::int64_t>();
  // The sv >= 0 test comes before the cast, so -1 never wraps to 2^64-1 and never equals a large
  // unsigned value.
  return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
}

// Same kind of value, ignoring contents.
bool SameKind(const Json& a, const Json& b) {
  // Integers of either signedness match each other but never floats, so 1 and 1.0 differ.
  if (IsInteger(a) || IsInteger(b)) return IsInteger(a) && IsInteger(b);
  // All other values need the same JSON type; a float and a string differ.
  return a.type() == b.type();
}

}  // namespace

bool SameValue(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!SameKind(*x, *y)) return false;
    if (IsInteger(*x)) {
      if (!SameInteger(*x, *y)) return false;
    } else if (x->is_array()) {
      if (x->size() != y->size()) return false;
      for (std::size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
    } else if (x->is_object()) {
      if (x->size() != y->size()) return false;
      auto xi = x->begin();
      auto yi = y->begin();
      for (; xi != x->end(); ++xi, ++yi) {
        // Members are paired by position in iteration order, so the same members in another order
        // compare unequal.
        if (xi.key() != yi.key()) return false;
        pending.emplace_back(&xi.value(), &yi.value());
      }
    } else if (*x != *y) {
      return false;
    }
  }
  return true;
}

Json CopyJson(const Json& value) {
  Json result;
  std::vector<std::pair<const Json*, Json*>> pending{{&value, &result}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    if (from->is_array()) {
      *to = Json::array();
      auto& items = to->get_ref<Json::array_t&>();
      items.resize(from->size());
      // Every slot exists before any pointer into the vector is taken.
      for (std::size_t i = 0; i < items.size(); ++i) pending.emplace_back(&(*from)[i], &items[i]);
    } else if (from->is_object()) {
      *to = Json::object();
      auto& members = to->get_ref<Json::object_t&>();
      // Every member is inserted first with a null value. Pointers to the slots are taken only
      // afterwards, because an insertion could relocate earlier slots.
      for (auto it = from->begin(); it != from->end(); ++it) members.emplace(it.key(), nullptr);
      auto slot = members.begin();
      // Both walks run in the same order, so each source member pairs with its own slot.
      for (auto it = from->begin(); it != from->end(); ++it, ++slot) pending.emplace_back(&it.value(), &slot->second);
    } else {
      *to = *from;
    }
  }
  return result;
}

std::optional<int> CompareIntegerWithNumber(const Json& value, const Json& bound) {
  if (!IsInteger(value) || !bound.is_number()) return std::nullopt;
  if (bound.is_number_float()) {
    const double b = bound.get<double>();
    // A NaN bound is ordered against nothing, so no answer is given.
    if (std::isnan(b)) return std::nullopt;
    // long double holds every 64-bit integer exactly on the platforms we build for.
    const long double v = value.is_number_unsigned() ? static_cast<long double>(value.get<std::uint64_t>())
                                                     : static_cast<long double>(value.get<std::int64_t>());
    return v < b ? -1 : (v > b ? 1 : 0);
  }
  const bool vNeg = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  const bool bNeg = !bound.is_number_unsigned() && bound.get<std::int64_t>() < 0;
  // When the signs differ, the negative side is smaller. This avoids converting a negative value
  // to unsigned.
  if (vNeg != bNeg) return vNeg ? -1 : 1;
  if (vNeg) {
    const auto v = value.get<std::int64_t>(), b = bound.get<std::int64_t>();
    return v < b ? -1 : (v > b ? 1 : 0);
  }
  // Both values are non-negative here, so casting the signed one to uint64_t keeps its value. For
  // example, 5 against unsigned 7 gives -1.
  const auto v = value.is_number_unsigned() ? value.get<std::uint64_t>()
                                            : static_cast<std::uint64_t>(value.get<std::int64_t>());
  const auto b = bound.is_number_unsigned() ? bound.get<std::uint64_t>()
                                            : static_cast<std::uint64_t>(bound.get<std::int64_t>());
  return v < b ? -1 : (v > b ? 1 : 0);
}

bool NestedDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // The root container sits at depth 1, so limit 0 flags any array or object, while a scalar is
    // never flagged. With limit 1, [[1]] returns true.
    if (depth + 1 > limit) return true;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace scanner_api
