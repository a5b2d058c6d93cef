#pragma once
// Scanner replies as lines a person reads: one "name: value" line per member.
#include <ostream>
#include <string>

#include "scanner_api/json_text.h"

namespace trevalon_scan {

// A value on one line: a text as it is, anything else as JSON; safe for the terminal.
std::string ValueForTerminal(const scanner_api::Json& value);

// "  NAME: VALUE" for each member of an object, names padded to one column.
void PrintMembers(std::ostream& out, const scanner_api::Json& object);

}  // namespace trevalon_scan
