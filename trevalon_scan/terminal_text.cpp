#include "trevalon_scan/terminal_text.h"

#include <cstdint>

#include "scanner_api/outside_text.h"

namespace trevalon_scan {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the UTF-8 sequence that starts with `lead` (the text is valid by now).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, two bytes C2 80..C2 9F).
bool IsControl(std::string_view sequence) {
  const auto b0 = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return b0 < 0x20 || b0 == 0x7F;
  return sequence.size() == 2 && b0 == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string TerminalText(std::string_view bytes) {
  // The suite's one rule for outside bytes first, then the controls that could move the
  // cursor or retitle the terminal.
  const std::string text = scanner_api::TextFromOutside(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
    const std::string_view sequence(text.data() + i, length);
    out.append(IsControl(sequence) ? kReplacement : sequence);
    i += length;
  }
  return out;
}

}  // namespace trevalon_scan
