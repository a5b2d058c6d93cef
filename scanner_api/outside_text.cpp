/*
 * Repairs and measures UTF-8 from outside with a single scanner, SequenceAt, which every function
 * uses to step through the bytes. A well-formed sequence is kept, or counted as one character, and
 * each ill-formed subpart is replaced by U+FFFD or counted as one. DropLastCharacters repairs the
 * bytes first and then walks the repaired text, so its cut always falls between whole characters.
 */
#include "scanner_api/outside_text.h"

#include <cstdint>

namespace scanner_api {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or 0 with `bad` set to the length of the
// maximal ill-formed subpart there (at least 1).
std::size_t SequenceAt(std::string_view s, std::size_t at, std::size_t& bad) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  bad = 0;
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // the second byte's range; later ones are 80..BF
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, hi = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    need = 3, lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  std::size_t i = at + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (i >= s.size() || byte(i) < lo || byte(i) > hi) {
      // The bad subpart is the lead byte plus the continuation bytes that passed. E2 82 41 gives
      // bad = 2, so "E2 82" becomes one U+FFFD and 41 is then read as 'A'. Running out of input
      // counts the same way.
      bad = i - at;
      return 0;
    }
    lo = 0x80, hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string TextFromOutside(std::string_view bytes) {
  std::string out;
  // The output can still grow past this size, since one bad byte becomes three replacement bytes.
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t good = SequenceAt(bytes, at, bad);
    if (good) {
      out.append(bytes.substr(at, good));
      at += good;
    } else {
      out.append(kReplacement);
      at += bad;
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t at = 0, bad = 0;
  while (at < bytes.size()) {
    const std::size_t good = SequenceAt(bytes, at, bad);
    if (!good) return false;
    at += good;
  }
  return true;
}

std::size_t CharacterCount(std::string_view bytes) {
  std::size_t count = 0, at = 0, bad = 0;
  while (at < bytes.size()) {
    const std::size_t good = SequenceAt(bytes, at, bad);
    at += good ? good : bad;
    ++count;
  }
  return count;
}

std::string DropLastCharacters(std::string_view bytes, std::size_t count) {
  const std::string text = TextFromOutside(bytes);
  const std::size_t total = CharacterCount(text);
  if (total <= count) return std::string();
  std::size_t keep = total - count, at = 0, bad = 0;
  while (keep-- > 0) at += SequenceAt(text, at, bad);
  return text.substr(0, at);
}

}  // namespace scanner_api
