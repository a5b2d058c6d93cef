/*
 * Turns a session note into a small versioned JSON document and back, names and finds the note
 * files, and writes and removes them. Writing goes through WriteWholeFile. Reading goes through
 * ReadWholeFile and then ParseNote, which refuses anything not shaped like NoteText's output for
 * the same version. File names come only from NoteFileName, and FindNotes lists the files matching
 * its prefix and suffix, so the notes written here are the ones found later.
 */
#include "session_notes/session_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "durable_files/whole_file.h"

namespace session_notes {
namespace {

using Json = nlohmann::ordered_json;

const char* const kPrefix = "trevalon-session-";
const char* const kSuffix = ".json";
// ParseNote accepts only this version, so a change to the stored members needs a new number.
constexpr int kVersion = 1;
// ParseNote refuses any note that lists more saved pages than this.
constexpr std::size_t kMostPages = 100000;  // far beyond what a scanner holds

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A plain file name: no folder, not "." or "..", no control characters.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Bytes are tested unsigned, so UTF-8 bytes of 0x80 and above pass; "a/b", "..\x" and a name
  // holding a tab are refused.
  return std::none_of(name.begin(), name.end(),
                      [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7f; });
}

bool TextMember(const Json& doc, const char* key, std::string& out, std::string& problem) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) {
    problem = std::string("the member \"") + key + "\" is missing or not a text";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

bool SessionNote::Saved(long long number) const {
  // A linear search; any page with the number counts, duplicates included.
  return std::any_of(savedPages.begin(), savedPages.end(), [number](const NotedPage& page) { return page.number == number; });
}

std::string NoteFileName(const std::string& sessionId) {
  std::string safe;
  for (const char c : sessionId) {
    // Only ASCII letters, digits, '-' and '_' are kept, and every other byte becomes '_', so
    // "ab/c.d" gives "ab_c_d". The loop stops at 80 kept characters.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    safe += keep ? c : '_';
    if (safe.size() >= 80) break;
  }
  // An empty identifier still yields a name, with "_" between the prefix and the suffix.
  if (safe.empty()) safe = "_";
  return kPrefix + safe + kSuffix;
}

std::string NotePath(const std::string& folder, const std::string& sessionId) {
  if (folder.empty()) return NoteFileName(sessionId);
  return (std::filesystem::path(folder) / NoteFileName(sessionId)).string();
}

std::string NoteText(const SessionNote& note) {
  Json pages = Json::array();
  for (const NotedPage& page : note.savedPages) pages.push_back(Json{{"number", page.number}, {"file", page.file}});
  const Json doc = {{"version", kVersion},
                    {"program", note.program},
                    {"address", note.address},
                    {"sessionId", note.sessionId},
                    {"userName", note.userName},
                    {"timeStamp", note.timeStamp},
                    {"namePattern", note.namePattern},
                    {"openedAt", note.openedAt},
                    {"savedPages", pages}};
  // Bad UTF-8 from outside is replaced rather than refused: the note must always be written.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<SessionNote> ParseNote(const std::string& text, std::string& problem) {
  // This is the non-throwing parse: malformed text comes back discarded instead of raising an
  // exception.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  const auto version = doc.find("version");
  // A version written as 1.0 or "1" is not an integer and is refused.
  if (version == doc.end() || !version->is_number_integer() || version->get<long long>() != kVersion) {
    problem = "not a note of a known version";
    return std::nullopt;
  }
  SessionNote note;
  if (!TextMember(doc, "program", note.program, problem) || !TextMember(doc, "address", note.address, problem) ||
      !TextMember(doc, "sessionId", note.sessionId, problem) || !TextMember(doc, "userName", note.userName, problem) ||
      !TextMember(doc, "timeStamp", note.timeStamp, problem) ||
      !TextMember(doc, "namePattern", note.namePattern, problem) ||
      !TextMember(doc, "openedAt", note.openedAt, problem)) {
    return std::nullopt;
  }
  // A note with an empty address or session cannot reach a scanner, so it is refused even though
  // every member is present.
  if (note.address.empty() || note.sessionId.empty()) {
    problem = "no scanner address or session";
    return std::nullopt;
  }
  // The pattern names the files a fetch writes: it must stay in the note's folder.
  if (!note.namePattern.empty() && !PlainFileName(note.namePattern)) {
    problem = "the name pattern holds a folder";
    return std::nullopt;
  }
  const auto pages = doc.find("savedPages");
  if (pages == doc.end() || !pages->is_array() || pages->size() > kMostPages) {
    problem = "the member \"savedPages\" is missing or not a list";
    return std::nullopt;
  }
  for (const Json& page : *pages) {
    const auto number = page.is_object() ? page.find("number") : page.end();
    const auto file = page.is_object() ? page.find("file") : page.end();
    // A number below 1, or a file name with a folder part such as "../p.jpg", makes the whole note
    // unusable rather than just skipping that page.
    if (number == page.end() || !number->is_number_integer() || number->get<long long>() < 1 || file == page.end() ||
        !file->is_string() || !PlainFileName(file->get<std::string>())) {
      problem = "a saved page is not a number with a file name";
      return std::nullopt;
    }
    note.savedPages.push_back(NotedPage{number->get<long long>(), file->get<std::string>()});
  }
  return note;
}

bool WriteNote(const std::string& path, const SessionNote& note, std::string& error,
               const durable_files::FileSystemCalls& calls) {
  return durable_files::WriteWholeFile(path, NoteText(note), error, calls);
}

std::optional<SessionNote> ReadNote(const std::string& path, std::string& problem) {
  std::string text;
  if (!durable_files::ReadWholeFile(path, text)) {
    problem = "cannot be read";
    return std::nullopt;
  }
  return ParseNote(text, problem);
}

bool RemoveNote(const std::string& path, std::string& error) {
  // A missing file (ENOENT) counts as removed, so removing the same note twice succeeds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = "cannot remove " + path + ": " + std::strerror(errno);
    return false;
  }
  // The removal is stable only once the folder is.
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has an empty parent, so the current folder is synced instead.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is not synced, and true is still returned.
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

std::vector<std::string> FindNotes(const std::string& folder) {
  std::vector<std::string> notes;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  const std::filesystem::directory_iterator end;
  // Iteration ends quietly on the first directory error or after 100000 entries, and returns what
  // it found so far.
  for (int seen = 0; !ec && it != end && seen < 100000; it.increment(ec), ++seen) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0 || !EndsWith(name, kSuffix)) continue;
    std::error_code kind;
    // Folders and other entries that are not regular files are skipped even with a note-like name;
    // a failed type check counts as not regular.
    if (!it->is_regular_file(kind)) continue;
    notes.push_back(it->path().string());
  }
  // The list is sorted by full path, so callers see the same order on every run.
  std::sort(notes.begin(), notes.end());
  return notes;
}

}  // namespace session_notes
