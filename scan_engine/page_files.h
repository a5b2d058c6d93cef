#pragma once
// The engine's check of a downloaded body and its diagnostic lines. How the body becomes a page
// file that survives a crash (part file, sync, rename, folder sync) is the files room's
// (durable_files/part_file.h).
#include <cstdint>
#include <string>

namespace scan_engine {

// Whether a complete body file holds a page rather than a stand-in answer: it is not empty and
// does not read as JSON. `bytes` receives its size.
bool FileHoldsPage(const std::string& path, std::uintmax_t& bytes);

// One line on standard output in a single write, so lines from several threads never mix.
void PrintDiagnostic(const std::string& line);

}  // namespace scan_engine
