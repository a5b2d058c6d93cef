/*
 * Formats JSON scanner replies for the terminal. Strings go through TerminalText, other values are
 * written as JSON, and PrintMembers aligns every value one space past the longest name.
 */
#include "trevalon_scan/reply_printer.h"

#include <algorithm>

#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

std::string ValueForTerminal(const scanner_api::Json& value) {
  if (value.is_string()) return TerminalText(value.get_ref<const std::string&>());
  return scanner_api::WriteJson(value);  // ASCII only: non-ASCII is written as \u escapes
}

void PrintMembers(std::ostream& out, const scanner_api::Json& object) {
  if (!object.is_object()) return;
  std::size_t width = 0;
  // Width is measured after TerminalText, since that is the text actually printed.
  for (auto it = object.begin(); it != object.end(); ++it) width = std::max(width, TerminalText(it.key()).size());
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string name = TerminalText(it.key());
    out << "  " << name << ":" << std::string(width - name.size() + 1, ' ') << ValueForTerminal(it.value()) << "\n";
  }
}

}  // namespace trevalon_scan
