/*
 * Turns a scanner name into a one-shot ping command and runs it through the current launcher.
 */
#include <algorithm>

#include "platform/launcher.h"

namespace platform {

std::string PingHost(const std::string& scannerName) {
  const auto colon = scannerName.find(':');
  // No colon, or a second one as in an IPv6 address, leaves the name whole.
  if (colon == std::string::npos || scannerName.find(':', colon + 1) != std::string::npos)
    return scannerName;
  const std::string port = scannerName.substr(colon + 1);
  const bool digits = !port.empty() && std::all_of(port.begin(), port.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  // "scanner:8080" gives "scanner"; "scanner:http" and "scanner:" stay as they are.
  return digits ? scannerName.substr(0, colon) : scannerName;
}

std::vector<std::string> PingCommand(const std::string& scannerName) {
  const std::string host = PingHost(scannerName);
#ifdef _WIN32
  return {"ping", host, "-n", "1", "-a", "-w", "500"};
#else
  // "--": a host that begins with '-' is never read as an option.
  return {"ping", "-c", "1", "-W", "0.5", "--", host};
#endif
}

bool PingForScanner(const std::string& scannerName) {
  // Only exit status 0 counts as an answer; -1 for a ping that could not start does not.
  return CurrentLauncher().RunAndWait(PingCommand(scannerName)) == 0;
}

}  // namespace platform
