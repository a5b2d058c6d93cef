/*
 * Keeps one session note behind a mutex. Open writes the note and remembers its path, PageSaved
 * appends a page and rewrites the whole note, Remove deletes the file, and Leave forgets the path
 * but keeps the file. An empty path means no note is open; updates then return true without
 * touching the disk.
 */
#include "session_notes/live_session_note.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace session_notes {
namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

bool LiveSessionNote::Open(const std::string& folder, const SessionNote& note,
                           const durable_files::FileSystemCalls& calls) {
  std::lock_guard<std::mutex> guard(lock_);
  // These are cleared first, so an Open that fails leaves IsOpen() false and Error() holding only
  // this attempt's failure.
  path_.clear();
  error_.clear();
  note_ = note;
  if (note_.openedAt.empty()) note_.openedAt = Now();
  calls_ = calls;
  if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    error_ = "cannot create the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  const std::string path = NotePath(folder, note_.sessionId);
  if (!WriteNote(path, note_, error_, calls_)) return false;
  // The path is kept only once the first write has succeeded.
  path_ = path;
  return true;
}

bool LiveSessionNote::PageSaved(long long number, const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (path_.empty()) return true;
  note_.savedPages.push_back(NotedPage{number, std::filesystem::path(path).filename().string()});
  std::string error;
  // The page stays in note_ even when the rewrite fails, so the next successful rewrite records it
  // too.
  if (WriteNote(path_, note_, error, calls_)) return true;
  error_ = error;
  return false;
}

bool LiveSessionNote::Remove() {
  std::lock_guard<std::mutex> guard(lock_);
  if (path_.empty()) return true;
  std::string error;
  if (!RemoveNote(path_, error)) {
    error_ = error;
    return false;
  }
  // The path is kept on failure, so Remove can be called again.
  path_.clear();
  return true;
}

void LiveSessionNote::Leave() {
  std::lock_guard<std::mutex> guard(lock_);
  path_.clear();
}

bool LiveSessionNote::IsOpen() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !path_.empty();
}

std::string LiveSessionNote::Path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return path_;
}

std::string LiveSessionNote::Error() const {
  std::lock_guard<std::mutex> guard(lock_);
  return error_;
}

SessionNote LiveSessionNote::Note() const {
  std::lock_guard<std::mutex> guard(lock_);
  return note_;
}

}  // namespace session_notes
