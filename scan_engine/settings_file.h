#pragma once
// Capform's "settings.json": the four known members first, any other member kept after them.
// No window code here; the settings tab shows what the outcome asks it to show.
#include <string>
#include <vector>

#include "scanner_api/json_text.h"

namespace scan_engine {

using scanner_api::Json;

// {"ScannerAddress": "", "SaveImageMetadata": false, "ManualMode": false, "Configuration": {}}
Json DefaultSettings();

struct SettingsLoadResult {
  enum class Outcome { Missing, Loaded, Damaged } outcome = Outcome::Missing;
  // Damaged: where the unreadable file was kept ("" when it could not be moved aside).
  std::string keptAs;
};

// Merges the file at `path` into `settings` (which holds the defaults). A member of the file
// replaces the member of the same name when its type fits, other names are appended in file
// order. A file that cannot be read or is not a JSON object is renamed to `path` + ".bad"
// and `settings` is left as it was.
SettingsLoadResult LoadSettingsFile(const std::string& path, Json& settings);

// The same merge without touching the file: a file that is missing, unreadable or not a JSON
// object leaves `settings` as it was and gives Missing or Damaged, with the reason in `why`.
// Known members skipped for their type are named in `skipped`. For readers that only replay
// a file they do not own.
SettingsLoadResult::Outcome ReadSettingsFile(const std::string& path, Json& settings, std::string& why,
                                             std::vector<std::string>* skipped = nullptr);

// Writes the one-line JSON text, no line end, as the whole of `path` through the files room (a
// part file beside it, synced and renamed over it), so a failure never leaves a half-written
// file. On failure a
// line goes to standard output and false is returned.
bool SaveSettingsFile(const std::string& path, const Json& settings);

}  // namespace scan_engine
