/*
 * Reads a job's fourteen-digit time stamp back from one of its page file names. The page pattern
 * becomes a regular expression that must match the whole name, and the first "%T" is the only
 * group captured.
 */
#include "trevalon_scan/page_name_stamp.h"

#include <regex>

namespace trevalon_scan {
namespace {

std::string EscapeForRegex(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (const char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string StampFromPageName(const std::string& pagePattern, const std::string& pageFileName) {
  std::string expression;
  std::string literal;
  std::size_t i = 0;
  while (i < pagePattern.size()) {
    if (pagePattern.compare(i, 2, "%T") == 0 || pagePattern.compare(i, 2, "%d") == 0) {
      expression += EscapeForRegex(literal);
      literal.clear();
      // "image-%T-%d" becomes image-([0-9]{14})-[0-9]+ followed by an extension, so
      // "image-20261216193000-3.jpg" yields "20261216193000".
      expression += pagePattern[i + 1] == 'T' ? "([0-9]{14})" : "[0-9]+";
      i += 2;
      continue;
    }
    literal += pagePattern[i++];
  }
  expression += EscapeForRegex(literal) + R"(\.[A-Za-z0-9]+)";
  std::smatch match;
  if (!std::regex_match(pageFileName, match, std::regex(expression))) return "";
  return match.size() > 1 ? match[1].str() : "";
}

}  // namespace trevalon_scan
