/*
 * Builds the file name of a job's single PDF from the page name pattern, and reads the job's time
 * stamp back from a page's file name. PdfPattern strips each "%d" and its separator, and
 * PdfFileName then puts the stamp into "%T". StampFromPageName turns the pattern into a regular
 * expression that matches a whole file name.
 */
#include "trevalon_scan/job_pdf_name.h"

#include <regex>

namespace trevalon_scan {
namespace {

// The search goes on after the inserted text, so text that contains `from` is not replaced again.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// Puts a backslash before each character that is special in a regular expression, so the pattern's
// literal text only matches itself.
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

std::string PdfPattern(const std::string& pagePattern) {
  std::string out;
  for (std::size_t i = 0; i < pagePattern.size(); ++i) {
    if (pagePattern.compare(i, 2, "%d") == 0) {
      // Only one separator goes: "scan_%d_%T" gives "scan_%T", and "a--%d" gives "a-".
      if (!out.empty() && std::string("-_. ").find(out.back()) != std::string::npos) out.pop_back();
      ++i;
      continue;
    }
    out += pagePattern[i];
  }
  // A pattern that is only "%d" leaves nothing, so the name becomes "job".
  return out.empty() ? "job" : out;
}

std::string StampFromPageName(const std::string& pagePattern, const std::string& pageFileName) {
  // The pattern as an expression: "%T" the fourteen-digit stamp, "%d" the page number.
  std::string expression;
  std::size_t i = 0;
  std::string literal;
  while (i < pagePattern.size()) {
    if (pagePattern.compare(i, 2, "%T") == 0 || pagePattern.compare(i, 2, "%d") == 0) {
      expression += EscapeForRegex(literal);
      literal.clear();
      // Only "%T" is a capture group, so match[1] below is the first "%T". A pattern with no "%T"
      // yields a single match element, and so "".
      expression += pagePattern[i + 1] == 'T' ? "([0-9]{14})" : "[0-9]+";
      i += 2;
      continue;
    }
    literal += pagePattern[i++];
  }
  expression += EscapeForRegex(literal) + R"(\.[A-Za-z0-9]+)";
  std::smatch match;
  const std::regex re(expression);
  if (!std::regex_match(pageFileName, match, re)) return "";
  return match.size() > 1 ? match[1].str() : "";
}

std::string PdfFileName(const std::string& pagePattern, const std::string& stamp) {
  return ReplaceAll(PdfPattern(pagePattern), "%T", stamp) + ".pdf";
}

}  // namespace trevalon_scan
