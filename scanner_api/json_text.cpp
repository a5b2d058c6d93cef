#include "scanner_api/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace scanner_api {
namespace {

// Quoted string with every non-ASCII character as \uXXXX; bytes that are not UTF-8
// become U+FFFD instead of throwing, because a writer must never fail.
std::string QuoteString(const std::string& text) {
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string ScalarText(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return QuoteString(value.get_ref<const std::string&>());
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no NaN or infinity; null keeps the text readable by any parser.
      return std::isfinite(number) ? FormatShortestDouble(number) : "null";
    }
    default:
      // null, booleans, integers, discarded
      return value.dump(-1, ' ', true, Json::error_handler_t::replace);
  }
}

void WriteOneLine(const Json& value, std::string& out) {
  if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += QuoteString(it.key());
      out += ": ";
      WriteOneLine(it.value(), out);
    }
    out += '}';
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ", ";
      first = false;
      WriteOneLine(item, out);
    }
    out += ']';
  } else {
    out += ScalarText(value);
  }
}

void WriteIndented(const Json& value, int indent, int level, std::string& out) {
  const std::string inner(static_cast<size_t>(indent) * static_cast<size_t>(level + 1), ' ');
  const std::string outer(static_cast<size_t>(indent) * static_cast<size_t>(level), ' ');
  if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ",\n";
      first = false;
      out += inner;
      out += QuoteString(it.key());
      out += ": ";
      WriteIndented(it.value(), indent, level + 1, out);
    }
    out += '\n';
    out += outer;
    out += '}';
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    bool first = true;
    for (const auto& item : value) {
      if (!first) out += ",\n";
      first = false;
      out += inner;
      WriteIndented(item, indent, level + 1, out);
    }
    out += '\n';
    out += outer;
    out += ']';
  } else {
    out += ScalarText(value);
  }
}

}  // namespace

std::string WriteJson(const Json& value) {
  std::string out;
  WriteOneLine(value, out);
  return out;
}

std::string WriteJsonIndented(const Json& value, int indent) {
  if (indent < 0) indent = 0;
  std::string out;
  WriteIndented(value, indent, 0, out);
  return out;
}

std::string FormatShortestDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits in scientific form, e.g. "1.2345e+04", then laid out again.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string sci(buffer, result.ptr);

  std::string sign;
  size_t pos = 0;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    pos = 1;
  }
  const size_t ePos = sci.find('e');
  std::string digits;
  for (size_t i = pos; i < ePos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exponent = std::atoi(sci.c_str() + ePos + 1);

  std::string out = sign;
  if (exponent >= -4 && exponent <= 15) {
    if (exponent >= 0) {
      const size_t intLen = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= intLen) {
        out += digits + std::string(intLen - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, intLen) + "." + digits.substr(intLen);
      }
    } else {
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const std::string expDigits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (expDigits.size() < 2) out += '0';
    out += expDigits;
  }
  return out;
}

bool TryParseJson(std::string_view text, Json& out) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return false;
  out = std::move(parsed);
  return true;
}

}  // namespace scanner_api
