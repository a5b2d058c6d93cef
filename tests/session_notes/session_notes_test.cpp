/*
 * Tests the session note kept beside scanned pages. LiveSessionNote opens a JSON note for one
 * session in a folder, creating the folder, and adds each saved page to it. ReadNote reads the
 * note back, and Remove deletes it. Further tests cover how NoteFileName turns a session
 * identifier into a file name, which edited texts ParseNote refuses, and how Open reports a write
 * that fails.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "durable_files/whole_file.h"
#include "session_notes/live_session_note.h"
#include "session_notes/session_note.h"
#include "tests/test_support/temp_folder.h"

namespace session_notes {
namespace {

// The refusal cases find these values literally in the note text, e.g. "\"sessionId\": \"S-42\"",
// so changing one here makes the ASSERT in that loop fail.
SessionNote Sample() {
  SessionNote note;
  note.program = "trevalon-scan";
  note.address = "127.0.0.1:8080";
  note.sessionId = "S-42";
  note.userName = "Scan App";
  note.timeStamp = "20261217101500";
  note.namePattern = "scan-%T-%d";
  note.openedAt = "2026-12-17 10:15:00";
  return note;
}

TEST(SessionNotes, LiveNoteFollowsTheSessionAndReadsBackAsWritten) {
  test_support::TempFolder dir("session-note");
  // The "scans" folder does not exist yet; Open must create it.
  const std::string folder = (dir.path / "scans").string();  // made by the note
  LiveSessionNote live;
  ASSERT_TRUE(live.Open(folder, Sample())) << live.Error();
  // Exactly one note is found, at the path NotePath gives for the session identifier.
  EXPECT_EQ(FindNotes(folder), std::vector<std::string>{NotePath(folder, "S-42")});
  // Page numbers need not be consecutive: 1 and 3 are saved, 2 is not.
  ASSERT_TRUE(live.PageSaved(1, folder + "/scan-20261217101500-1.jpg"));
  ASSERT_TRUE(live.PageSaved(3, folder + "/scan-20261217101500-3.jpg"));

  std::string problem;
  const auto read = ReadNote(live.Path(), problem);
  ASSERT_TRUE(read) << problem;
  EXPECT_EQ(read->address, "127.0.0.1:8080");
  EXPECT_EQ(read->sessionId, "S-42");
  EXPECT_EQ(read->timeStamp, "20261217101500");
  EXPECT_EQ(read->namePattern, "scan-%T-%d");
  ASSERT_EQ(read->savedPages.size(), 2u);
  // Pages keep the order in which they were saved, and each stores only its file name, with the
  // folder stripped.
  EXPECT_EQ(read->savedPages[1].file, "scan-20261217101500-3.jpg");  // the name only, no folder
  EXPECT_TRUE(read->Saved(3));
  EXPECT_FALSE(read->Saved(2));

  ASSERT_TRUE(live.Remove());
  EXPECT_TRUE(FindNotes(folder).empty());
  EXPECT_FALSE(live.IsOpen());
}

TEST(SessionNotes, ASessionIdentifierNeverBecomesAPath) {
  // Each '.' and '/' becomes '_', so "../../etc/x" turns into "______etc_x". An empty identifier
  // becomes "_", and a 500-character identifier is cut to 80 characters.
  EXPECT_EQ(NoteFileName("../../etc/x"), "trevalon-session-______etc_x.json");
  EXPECT_EQ(NoteFileName(""), "trevalon-session-_.json");
  EXPECT_EQ(NoteFileName(std::string(500, 'a')).size(), std::string("trevalon-session-.json").size() + 80);
}

TEST(SessionNotes, NotesThatCannotBeUsedAreRefusedWithAReason) {
  const std::string good = NoteText(Sample());
  std::string problem;
  ASSERT_TRUE(ParseNote(good, problem)) << problem;
  struct Case {
    std::string from, to;
  };
  // Each case swaps one piece of the good text, so the refusal can only come from that piece.
  const Case cases[] = {
      {"\"scan-%T-%d\"", "\"../scan-%T-%d\""},                  // a pattern that leaves the folder
      {"\"scan-%T-%d\"", "\"sub/scan-%d\""},                    // ... or goes below it
      {"\"sessionId\": \"S-42\"", "\"sessionId\": 42"},         // mistyped
      {"\"address\": \"127.0.0.1:8080\"", "\"address\": \"\""},  // no scanner to ask
      {"\"version\": 1", "\"version\": 9"},
      {"\"savedPages\": []", "\"savedPages\": [{\"number\": 1, \"file\": \"../x.jpg\"}]"},
      {"\"savedPages\": []", "\"savedPages\": [{\"number\": 0, \"file\": \"x.jpg\"}]"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    // Only the first occurrence is replaced; each piece occurs once in the good text.
    text.replace(at, c.from.size(), c.to);
    problem.clear();
    EXPECT_FALSE(ParseNote(text, problem)) << c.to;
    EXPECT_FALSE(problem.empty()) << c.to;
  }
  EXPECT_FALSE(ParseNote("{not json", problem));
}

TEST(SessionNotes, AFolderThatRefusesTheNoteIsReportedAndTheJobMayGoOn) {
  test_support::TempFolder dir("session-note");
  durable_files::FileSystemCalls full;
  // Every write fails with ENOSPC, as on a full disk.
  full.write = [](int, const void*, std::size_t, const std::string&) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  LiveSessionNote live;
  EXPECT_FALSE(live.Open(dir.path.string(), Sample(), full));
  // The error text carries the system's message for the errno.
  EXPECT_NE(live.Error().find("No space left on device"), std::string::npos) << live.Error();
  EXPECT_FALSE(live.IsOpen());
  // With no note open, PageSaved has nothing to update and still returns true, so a scan job can
  // go on without a note.
  EXPECT_TRUE(live.PageSaved(1, "x.jpg"));  // nothing to keep up to date
  EXPECT_TRUE(FindNotes(dir.path.string()).empty());
}

}  // namespace
}  // namespace session_notes
