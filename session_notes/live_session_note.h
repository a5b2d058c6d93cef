#pragma once
// The note of the session a job holds open, kept up to date from any thread: written when the
// session opens, rewritten as each page is saved, removed once the session has ended.
#include <mutex>
#include <string>

#include "durable_files/file_system_calls.h"
#include "session_notes/session_note.h"

namespace session_notes {

class LiveSessionNote {
 public:
  // Writes the note into `folder` (made if missing, its last level only); false with Error() set
  // when it cannot be written: the job goes on, but a crash would leave its pages unreachable.
  bool Open(const std::string& folder, const SessionNote& note, const durable_files::FileSystemCalls& calls = {});
  // A page's file is durable under `path`: the note says so before the page is deleted from the
  // scanner. False (Error() set) when the note could not be rewritten; a note not open does nothing.
  bool PageSaved(long long number, const std::string& path);
  // The session has ended: the note goes. False (Error() set) when it could not be removed.
  bool Remove();
  // Forgets the note without touching its file: the session stays open on purpose (its pages
  // are left for a later fetch).
  void Leave();

  bool IsOpen() const;
  std::string Path() const;
  std::string Error() const;
  SessionNote Note() const;

 private:
  mutable std::mutex lock_;
  std::string path_;
  SessionNote note_;
  std::string error_;
  durable_files::FileSystemCalls calls_;
};

}  // namespace session_notes
