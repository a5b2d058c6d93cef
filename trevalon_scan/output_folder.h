#pragma once
// The scan's output folder, made (with its parents) once every other check has passed, and
// proven writable before the session begins: an unwritable folder is found before the paper
// goes through, not after.
#include <string>

namespace trevalon_scan {

// "" when the folder exists (made if missing) and a file could be created, written and
// removed in it; otherwise why not.
std::string MakeWritableFolder(const std::string& folder);

}  // namespace trevalon_scan
