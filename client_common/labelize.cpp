/*
 * Splits camel-case keys into words, using ASCII-only character tests.
 */
#include "client_common/labelize.h"

namespace client_common {

namespace {
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string Labelize(std::string_view text) {
  std::string spaced;
  spaced.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Adding a space before a first capital gives a leading space, which is trimmed below. "DPI"
    // gets no space, because none of its capitals is followed by a lower-case letter.
    if (IsUpper(text[i]) && i + 1 < text.size() && IsLower(text[i + 1])) spaced += ' ';
    spaced += text[i];
  }
  size_t start = 0;
  while (start < spaced.size() && IsSpace(spaced[start])) ++start;
  return spaced.substr(start);
}

}  // namespace client_common
