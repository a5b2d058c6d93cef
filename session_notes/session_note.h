#pragma once
// A note a job leaves beside its pages while its scanner session is open: enough to reach the
// pages still on the scanner after a crash, a kill or a power cut (address, session, the job's
// time stamp and name pattern, the pages already saved). It is written durably when the session
// opens, again as pages are saved, and removed once the session has ended.
#include <optional>
#include <string>
#include <vector>

#include "durable_files/file_system_calls.h"

namespace session_notes {

struct NotedPage {
  long long number = 0;
  std::string file;  // the page file's name in the note's folder (no folder part)
};

struct SessionNote {
  std::string program;      // the program that opened the session: "Capform", "Onetap", "trevalon-scan"
  std::string address;      // the scanner as the program reached it (host name or address)
  std::string sessionId;
  std::string userName;     // the name the session was opened with
  std::string timeStamp;    // the job's time stamp, which "%T" in the name pattern stands for
  std::string namePattern;  // the program's page name pattern (a file name, no folder)
  std::string openedAt;     // local time the session opened, "YYYY-MM-DD HH:MM:SS"
  std::vector<NotedPage> savedPages;  // in the order they were saved

  bool Saved(long long number) const;
};

// The note's file name for a session: "trevalon-session-ID.json", the identifier reduced to
// letters, digits, '-' and '_' so that no scanner reply can make it a path.
std::string NoteFileName(const std::string& sessionId);
std::string NotePath(const std::string& folder, const std::string& sessionId);

// The note as stored (a small JSON document).
std::string NoteText(const SessionNote& note);
// The note from its text; nothing (and `problem` set) when it is not a usable note: a member
// missing or mistyped, or a name pattern or page file name that holds a folder.
std::optional<SessionNote> ParseNote(const std::string& text, std::string& problem);

// Written whole and durably through the files room; false with `error` set when it failed.
bool WriteNote(const std::string& path, const SessionNote& note, std::string& error,
               const durable_files::FileSystemCalls& calls = {});
std::optional<SessionNote> ReadNote(const std::string& path, std::string& problem);
// Removed, and its folder synced so the removal survives a crash; true when it is gone.
bool RemoveNote(const std::string& path, std::string& error);

// The notes in `folder` (not below it), by name.
std::vector<std::string> FindNotes(const std::string& folder);

}  // namespace session_notes
