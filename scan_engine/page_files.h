#pragma once
// Checks and moves of a downloaded body file, and the engine's diagnostic lines.
#include <cstdint>
#include <string>

namespace scan_engine {

// Whether a complete body file holds a page rather than a stand-in answer: it is not empty and
// does not read as JSON. `bytes` receives its size.
bool FileHoldsPage(const std::string& path, std::uintmax_t& bytes);

// Moves a complete file onto its final name, replacing a file of that name. On failure the
// source is removed and nothing under the final name has changed.
bool MoveIntoPlace(const std::string& from, const std::string& to);

// One line on standard output in a single write, so lines from several threads never mix.
void PrintDiagnostic(const std::string& line);

}  // namespace scan_engine
