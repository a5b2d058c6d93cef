#pragma once
// The engine's diagnostic lines on standard output. How a body becomes a page file that
// survives a crash is the files room's (durable_files/part_file.h); whether it is a page at all
// is the page verdict's (page_verdict/page_verdict.h).
#include <string>

namespace scan_engine {

// One line on standard output in a single write, so lines from several threads never mix.
void PrintDiagnostic(const std::string& line);

}  // namespace scan_engine
