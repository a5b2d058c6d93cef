/*
 * Rewrites a job's last status line so that each complete state item reads "Done Scanning",
 * keeping the other items. The bare "Scanning..." placeholder, compared without case, gives an
 * empty string.
 */
#include "scan_engine/status_after_scan.h"

#include <algorithm>
#include <cctype>

#include "scan_engine/scan_engine.h"

namespace scan_engine {

std::string StatusAfterScan(const std::string& statusText) {
  std::string lower = statusText;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "scanning...") return "";

  static const std::string prefix = "Scanner State: ";
  const std::string replacement = prefix + "Done Scanning" + TEXT_SPACER;
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t start = statusText.find(prefix, pos);
    if (start == std::string::npos) break;
    // For "Scanner State: Idle" + TEXT_SPACER + "Images Available: 3", only "Idle" becomes "Done
    // Scanning". A state with no spacer after it is left as it is.
    size_t spacer = statusText.find(TEXT_SPACER, start + prefix.size());
    if (spacer == std::string::npos) break;  // no complete stretch: the rest stays as it is
    out.append(statusText, pos, start - pos);
    out += replacement;
    pos = spacer + TEXT_SPACER.size();
  }
  out.append(statusText, pos, std::string::npos);
  return out;
}

}  // namespace scan_engine
