/*
 * Builds a one-line printable form of a JSON value or of reply headers, then lays that text out
 * with line breaks and indents. PrintableForm walks the value recursively through AppendPrintable,
 * quoting texts with QuotedText and writing True, False and None. The header form first merges
 * names that differ only in case. LayOutPrintable then works on the printed text alone, breaking
 * lines at braces and at commas that end an entry. PrettyPrintDict runs both stages in turn.
 */
#include "client_common/pretty_print.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace client_common {

namespace {

// The quoting of a text inside a map or list: single quotes unless the text holds a
// single quote and no double quote.
std::string QuotedText(std::string_view text) {
  const bool hasSingle = text.find('\'') != std::string_view::npos;
  const bool hasDouble = text.find('"') != std::string_view::npos;
  // Example: it's holds a single quote and no double, so it is quoted as "it's". A text holding
  // both kinds stays in single quotes, and its inner single quote is escaped.
  const char quote = (hasSingle && !hasDouble) ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char hex[8];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += quote;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      // The \x form is four characters plus the terminator, so it fits the 8-byte buffer.
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F are control characters too (UTF-8: C2 80..C2 9F).
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + 1]));
      out += hex;
      // Skips the continuation byte, which has already been written as \x.. above.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

// Only the outermost call passes topLevel true, and every nested value passes false, so only a
// bare top-level string is printed unquoted.
void AppendPrintable(const Json& value, bool topLevel, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += QuotedText(key);
        out += ": ";
        AppendPrintable(member, false, out);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ", ";
        first = false;
        AppendPrintable(element, false, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      if (topLevel) {
        out += value.get_ref<const std::string&>();
      } else {
        out += QuotedText(value.get_ref<const std::string&>());
      }
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "True" : "False";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += scanner_api::FormatShortestDouble(value.get<double>());
      return;
    case Json::value_t::null:
    // Null, discarded and binary values all print as None.
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "None";
      return;
  }
}

// Folds only ASCII A–Z, so "Content-Type" matches "content-type" while other bytes must be equal.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Replaces non-overlapping matches from left to right, resuming after each one, so the inserted
// text is never scanned again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string PrintableForm(const Json& value) {
  std::string out;
  AppendPrintable(value, true, out);
  return out;
}

std::string PrintableForm(const scanner_api::HttpHeaders& headers) {
  // A header map holds each name once: a repeated header joins its values with ", "
  // at the place of its first occurrence, as HTTP allows.
  std::vector<std::pair<std::string, std::string>> merged;
  // Keeps the first spelling of a name. Example: "X-A: 1" then "x-a: 2" give {'X-A': '1, 2'}.
  for (const auto& [name, value] : headers.Items()) {
    bool joined = false;
    for (auto& entry : merged) {
      if (SameNameIgnoringCase(entry.first, name)) {
        entry.second += ", ";
        entry.second += value;
        joined = true;
        break;
      }
    }
    if (!joined) merged.emplace_back(name, value);
  }
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : merged) {
    if (!first) out += ", ";
    first = false;
    out += QuotedText(name);
    out += ": ";
    out += QuotedText(value);
  }
  out += '}';
  return out;
}

std::string LayOutPrintable(const std::string& printable) {
  std::string text = printable;
  ReplaceAll(text, "u'", "'");
  // Dropping the blank puts each comma right after its closing bracket, which is what the layout
  // loop checks through previous.
  ReplaceAll(text, "], ", "],");
  ReplaceAll(text, "}, ", "},");

  const std::string unit = "    ";
  // Braces inside a text value that holds a single quote count as structure here, so a
  // reply of a few kilobytes of "{" would otherwise lay out to gigabytes of blanks. No
  // real reply is nested this deep; deeper lines simply stop moving right.
  static constexpr int kDeepestIndent = 32;
  auto indent = [&unit](int depth) {
    std::string blanks;
    // The cap is 32 units of four blanks, at most 128 blanks per line.
    for (int i = 0; i < std::min(depth, kDeepestIndent); ++i) blanks += unit;
    return blanks;
  };

  std::string out;
  out.reserve(text.size() + text.size() / 2);
  // depth counts open braces. colonPending is set once a key's colon is seen, so the comma ending
  // that value breaks the line. inQuote toggles on every single quote.
  int depth = 0;
  bool colonPending = false;
  bool inQuote = false;
  char previous = '\0';
  for (const char c : text) {
    if (inQuote) {
      out += c;
    } else if (c == '{') {
      colonPending = false;
      out += "{\n";
      out += indent(depth + 1);
      ++depth;
    } else if (c == ',' && (previous == '}' || previous == ']')) {
      colonPending = false;
      out += ",\n";
      out += indent(depth);
    } else if (c == ',' && colonPending) {
      out += ",\n";
      out += indent(depth);
      colonPending = false;
    } else if (c == '}') {
      --depth;
      out += '\n';
      out += indent(depth);
      out += '}';
    } else {
      out += c;
    }
    previous = c;
    if (c == ':') colonPending = true;
    if (c == '[') colonPending = false;
    // The toggle runs after the character is copied, so both quote marks are written and only the
    // text between them passes through unchanged.
    if (c == '\'') inQuote = !inQuote;
  }
  return out;
}

std::string PrettyPrintDict(const Json& value) { return LayOutPrintable(PrintableForm(value)); }

std::string PrettyPrintDict(const scanner_api::HttpHeaders& headers) {
  return LayOutPrintable(PrintableForm(headers));
}

}  // namespace client_common
