#pragma once
// How deep a JSON text may nest. Deeper texts are refused by the suite's reader and by the
// simulator: copying or destroying a deeply nested value recurses once per level, so a
// hostile text could otherwise overflow the stack of whoever reads it. Header only, so the
// simulator shares the limit without linking the client library.
#include <string_view>

namespace scanner_api {

inline constexpr int MAX_JSON_DEPTH = 512;

// Whether no array or object in `text` (strings skipped) lies deeper than MAX_JSON_DEPTH.
inline bool NestingWithinLimit(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > MAX_JSON_DEPTH) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace scanner_api
