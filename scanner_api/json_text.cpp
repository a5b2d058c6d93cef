/*
 * Turns Json values into ASCII text and reads text back into Json. Both writers walk objects and
 * lists by recursion and hand scalars to AppendScalar. AppendScalar escapes texts through
 * AppendQuoted and DecodeUtf8 and lays out floats with FormatShortestDouble. TryParseJson refuses
 * over-deep text, repairs non-UTF-8 input through TextFromOutside and parses without exceptions.
 */
#include "scanner_api/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "scanner_api/json_depth.h"
#include "scanner_api/outside_text.h"

namespace scanner_api {
namespace {

void AppendEscape(std::string& out, unsigned code) {
  static const char* const kHex = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// The code point of the UTF-8 sequence at text[i], and its length; 0 length when the
// bytes there are not well-formed UTF-8 (overlong, surrogate, beyond U+10FFFF, cut short).
unsigned DecodeUtf8(std::string_view text, size_t i, size_t& length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  unsigned code = 0;
  unsigned minimum = 0;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 go beyond
  // U+10FFFF. Continuation bytes used as a lead fall to the else branch as well.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    length = 0;
    return 0;
  }
  // A sequence cut off by the end of the text is rejected here, before any byte past the end is
  // read.
  if (i + length > text.size()) {
    length = 0;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    // For C3 A9 the result is (0x03 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  // The minimum catches overlong longer forms: E0 81 81 decodes to 0x41, which is below 0x800, and
  // is rejected.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    length = 0;
    return 0;
  }
  return code;
}

// Quoted string with every character outside printable ASCII as \uXXXX (surrogate pairs
// above U+FFFF); bytes that are not UTF-8 become U+FFFD, because a writer must never fail.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Printable ASCII is copied as is, with only the quote and the backslash escaped.
    if (c >= 0x20 && c < 0x7F) {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    switch (c) {
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    if (c < 0x80) {
      AppendEscape(out, c);
      ++i;
      continue;
    }
    size_t length = 0;
    const unsigned code = DecodeUtf8(text, i, length);
    // Only the one bad byte is replaced and skipped, so well-formed sequences after it still
    // decode.
    if (length == 0) {
      AppendEscape(out, 0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      const unsigned v = code - 0x10000;
      AppendEscape(out, 0xD800 + (v >> 10));
      AppendEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendEscape(out, code);
    }
    i += length;
  }
  out += '"';
}

void AppendScalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      AppendQuoted(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no NaN or infinity; null keeps the text readable by any parser.
      out += std::isfinite(number) ? FormatShortestDouble(number) : "null";
      return;
    }
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    default:
      // null, and a value left over from a failed parse
      out += "null";
      return;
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
      AppendQuoted(out, it.key());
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
    AppendScalar(out, value);
  }
}

void WriteIndented(const Json& value, int indent, int level, std::string& out) {
  // With indent 2 at level 1, members get 4 spaces and the closing bracket gets 2.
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
      AppendQuoted(out, it.key());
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
    AppendScalar(out, value);
  }
}

}  // namespace

std::string WriteJson(const Json& value) {
  std::string out;
  WriteOneLine(value, out);
  return out;
}

std::string WriteJsonIndented(const Json& value, int indent) {
  // A negative indent is treated as 0: the line breaks stay, but nothing is indented.
  if (indent < 0) indent = 0;
  std::string out;
  WriteIndented(value, indent, 0, out);
  return out;
}

std::string FormatShortestDouble(double value) {
  // These words are not JSON; AppendScalar writes null for such values and never calls this.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits in scientific form, e.g. "1.2345e+04", then laid out again.
  char buffer[64];
  // Scientific format without a precision gives the shortest digits that read back to the same
  // double.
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
  // The mantissa digits are collected without the point: "1.2345e+04" gives "12345" and exponent
  // 4.
  for (size_t i = pos; i < ePos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exponent = std::atoi(sci.c_str() + ePos + 1);

  std::string out = sign;
  // Exponents from -4 to 15 are written positionally. 12345 with exponent 4 has intLen 5 and gives
  // "12345.0", 1.5e+00 gives "1.5", and 1e+02 is padded to "100.0".
  if (exponent >= -4 && exponent <= 15) {
    if (exponent >= 0) {
      const size_t intLen = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= intLen) {
        out += digits + std::string(intLen - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, intLen) + "." + digits.substr(intLen);
      }
    } else {
      // 1.5e-03 gives "0." + "00" + "15" = "0.0015".
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    // Outside that range the scientific form is kept, with the exponent padded to at least two
    // digits: 1.5e-07 and 1e+20.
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
  // The depth check runs on the raw text, so an over-deep text is refused before the parser
  // recurses into it.
  if (!NestingWithinLimit(text)) return false;
  // Texts that are not UTF-8 are read through the one text rule, so a Latin-1 byte costs one
  // character, not the whole document.
  std::string repaired;
  // Assigning through `repaired` keeps the repaired string alive for as long as `text` views it.
  if (!IsValidUtf8(text)) text = repaired = TextFromOutside(text);
  // With no callback and exceptions turned off, malformed text yields a discarded value instead of
  // throwing.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return false;
  // `out` is changed only on success; on failure it keeps its earlier value.
  out = std::move(parsed);
  return true;
}

}  // namespace scanner_api
