#pragma once
// Bytes from outside (scanner replies, file names, settings values) made safe to print:
// valid UTF-8 stays as it is, each bad sequence becomes U+FFFD, and control characters
// (which could move the cursor or retitle the terminal) become U+FFFD too.
#include <string>
#include <string_view>

namespace trevalon_scan {

// One line: line ends and tabs count as control characters.
std::string TerminalText(std::string_view bytes);

}  // namespace trevalon_scan
