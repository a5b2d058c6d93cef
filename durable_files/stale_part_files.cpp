/*
 * Finds part files left in one folder by processes that no longer run and removes them.
 * IsPartFileName takes a file name apart into NAME, PID and K and hands back the PID. ProcessGone
 * asks the system whether that PID still belongs to any process. RemoveStalePartFiles walks the
 * folder's entries, keeps only names of the part-file form whose process is gone, checks each is a
 * regular file, and unlinks it.
 */
#include "durable_files/stale_part_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace durable_files {
namespace {

bool AllDigits(const std::string& text) {
  // At most 18 digits, so the later std::stol cannot overflow a 64-bit long.
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A process id no process has: kill(pid, 0) says ESRCH. A process of another user (EPERM)
// still runs, so its files stay.
bool ProcessGone(long pid) {
  // This process's own part files are never stale. A pid of 0 or less would make kill address a
  // process group, so such a pid is refused.
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool IsPartFileName(const std::string& name, long& pid) {
  static const std::string kSuffix = ".part";
  if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  const std::string stem = name.substr(0, name.size() - kSuffix.size());  // NAME.PID-K
  const std::size_t dash = stem.rfind('-');
  // The dot is sought only before the dash, so the PID is what lies between them. For
  // "report.pdf.4711-2.part" the stem is "report.pdf.4711-2", the PID text is "4711" and the
  // counter is "2".
  const std::size_t dot = stem.rfind('.', dash == std::string::npos ? std::string::npos : dash);
  if (dash == std::string::npos || dot == std::string::npos || dot == 0 || dot > dash) return false;
  const std::string pidText = stem.substr(dot + 1, dash - dot - 1);
  const std::string counter = stem.substr(dash + 1);
  if (!AllDigits(pidText) || !AllDigits(counter)) return false;
  pid = std::stol(pidText);
  return true;
}

std::vector<std::string> RemoveStalePartFiles(const std::string& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  const std::filesystem::directory_iterator end;
  // Errors go into ec rather than being thrown, and they end the walk. At most 100,000 entries are
  // looked at.
  for (int seen = 0; !ec && it != end && seen < 100000; it.increment(ec), ++seen) {
    long pid = 0;
    const std::string name = it->path().filename().string();
    if (!IsPartFileName(name, pid) || !ProcessGone(pid)) continue;
    struct stat info {};
    // Never through a link: only a part file itself is removed.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A failed unlink is passed over; only files actually removed are returned.
    if (::unlink(it->path().c_str()) == 0) removed.push_back(it->path().string());
  }
  return removed;
}

}  // namespace durable_files
