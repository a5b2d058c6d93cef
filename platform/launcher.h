#pragma once
// Starting the system's programs: always an argument vector, never a shell.
// Tests replace the launcher to see the exact argument vectors.
#include <string>
#include <vector>

namespace platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Runs and waits; the exit status, or -1 when it could not be started. Output discarded.
  virtual int RunAndWait(const std::vector<std::string>& argv);
  // Starts without waiting; false when it could not be started.
  virtual bool Start(const std::vector<std::string>& argv);
#ifndef _WIN32
  // Runs and waits, keeping what it writes to standard output (at most 64 KiB of it);
  // the exit status, or -1 when it could not be started.
  virtual int RunAndRead(const std::vector<std::string>& argv, std::string& output);
#endif
};

Launcher& CurrentLauncher();
// Tests: replace the launcher (nullptr puts the real one back).
void SetLauncherForTests(Launcher* launcher);

// The address check: true when the host answered one echo request within 0.5 s.
// A trailing ":port" is not part of the host.
std::vector<std::string> PingCommand(const std::string& scannerName);
// The host part of a scanner name: a ":digits" suffix dropped when it is the only colon
// (an IPv6 address keeps all of its colons).
std::string PingHost(const std::string& scannerName);
bool PingForScanner(const std::string& scannerName);

// The desktop file browser on a folder, without waiting.
bool OpenFolder(const std::string& folder);
// The desktop file browser with a file selected (falls back to its folder).
bool ShowFileInFolder(const std::string& file);
// A file in the desktop's default viewer for its type, without waiting.
bool OpenWithDefaultViewer(const std::string& file);

// A path as it is handed to another program: absolute, so it can never read as an option
// (an empty path is the working folder).
std::string ArgumentPath(const std::string& path);
// "file://" and the absolute path, percent-encoded except for unreserved characters and '/'.
std::string FileUri(const std::string& path);

}  // namespace platform
