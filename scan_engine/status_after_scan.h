#pragma once
// The last status line of a job: whatever the scanner reported last, its state item reads
// "Done Scanning"; the counts and a "Last Error" item stay as they were.
#include <string>

namespace scan_engine {

// "Scanning..." in any case becomes empty; every "Scanner State: ...<TEXT_SPACER>" stretch
// (as short as possible) becomes "Scanner State: Done Scanning<TEXT_SPACER>"; any other text
// is returned unchanged.
std::string StatusAfterScan(const std::string& statusText);

}  // namespace scan_engine
