/*
 * Tests how files are written so that no reader meets a partial one. Bytes go to a part file
 * claimed beside the target and named with the process id; a commit syncs it, renames it into
 * place and syncs the folder. PartFile, CommitFile and WriteWholeFile take FileSystemCalls. The
 * tests replace its open, write, sync and rename to record the steps and to inject interrupted
 * writes, full disks, read-only folders and failed syncs or renames. Each test has its own
 * temporary folder, and most end by listing it to show that no part file is left;
 * RemoveStalePartFiles cleans up part files of ended processes.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "durable_files/part_file.h"
#include "durable_files/stale_part_files.h"
#include "durable_files/whole_file.h"

namespace durable_files {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sorted, so listings compare equal whatever order the directory returns.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DurableFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests in separate folders; a leftover
    // from an earlier run with the same name is removed first.
    dir_ = fs::temp_directory_path() / ("durable-files-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Empties the folder between the rows of a table.
  void Reset() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  fs::path dir_;
};

TEST_F(DurableFiles, PartFilesAreClaimedExclusivelyInTheDestinationFolder) {
  const std::string wanted = (dir_ / "page-1.jpg").string();
  // A file already at target.part belongs to someone else: claims must choose other names and
  // leave it as it was.
  std::ofstream(wanted + ".part") << "a part file some other writer left";
  const std::string first = ClaimPartFile(wanted);
  const std::string second = ClaimPartFile(wanted);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const std::string& part : {first, second}) {
    EXPECT_EQ(fs::path(part).parent_path(), dir_);
    EXPECT_EQ(fs::path(part).extension(), ".part");
    // Each name starts with the target, a dot, this process's id and a dash, so claims made in one
    // process share that prefix.
    EXPECT_EQ(part.rfind(wanted + "." + std::to_string(::getpid()) + "-", 0), 0u) << part;
    EXPECT_TRUE(fs::exists(part));
  }
  EXPECT_EQ(ReadFile(wanted + ".part"), "a part file some other writer left");
  DiscardPartFile(first);
  EXPECT_FALSE(fs::exists(first));
  // A missing folder gives an empty path.
  EXPECT_TRUE(ClaimPartFile((dir_ / "no-folder" / "page-1.jpg").string()).empty());

  // The owner takes its part file away unless it committed it.
  std::string held;
  {
    // A PartFile that leaves scope without a commit deletes its file.
    PartFile part = PartFile::Claim(wanted);
    ASSERT_TRUE(part.IsOpen()) << part.Error();
    held = part.Path();
    EXPECT_TRUE(fs::exists(held));
    EXPECT_NE(held, second);
  }
  EXPECT_FALSE(fs::exists(held));
  const PartFile nowhere = PartFile::Claim((dir_ / "no-folder" / "x.pdf").string());
  EXPECT_FALSE(nowhere.Claimed());
  EXPECT_NE(nowhere.Error().find("No such file or directory"), std::string::npos) << nowhere.Error();
}

// Synced, renamed, folder synced, in that order, through the injected calls; a file under the
// name is replaced or kept as asked; a failure leaves no part file and no new name.
TEST_F(DurableFiles, CommitSyncsTheFileRenamesItAndSyncsTheFolder) {
  enum class Fault { None, FileSync, Rename, FolderSync };
  const struct {
    const char* what;
    std::vector<std::string> existing;  // files already in the folder, each holding "old"
    IfTaken ifTaken;
    Fault fault;
    std::string expected;  // the name the file gets; "" when it gets none
  } cases[] = {
      {"a free name", {}, IfTaken::Replace, Fault::None, "a.jpg"},
      {"replace", {"a.jpg"}, IfTaken::Replace, Fault::None, "a.jpg"},
      {"keep: next free name", {"a.jpg", "a-2.jpg"}, IfTaken::KeepExisting, Fault::None, "a-3.jpg"},
      {"keep: the name is free", {"a-2.jpg"}, IfTaken::KeepExisting, Fault::None, "a.jpg"},
      {"the file's sync fails", {"a.jpg"}, IfTaken::Replace, Fault::FileSync, ""},
      {"the rename fails", {"a.jpg"}, IfTaken::Replace, Fault::Rename, ""},
      {"the folder's sync fails", {"a.jpg"}, IfTaken::KeepExisting, Fault::FolderSync, "a-2.jpg"},
  };
  // Each row runs twice: through a PartFile, and through CommitFile on a path from ClaimPartFile.
  // Both must take the same steps with the same results.
  for (const bool owned : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (owned ? ", written through PartFile" : ", filled by its path"));
      Reset();
      for (const auto& name : c.existing) std::ofstream(dir_ / name) << "old";
      std::vector<std::string> steps;
      FileSystemCalls calls;
      // Records each synced path and fails with EIO on the file or on the folder, telling them
      // apart by comparing with the folder path; otherwise the real fsync runs.
      calls.sync = [&](int fd, const std::string& path) {
        EXPECT_GE(fd, 0);
        steps.push_back("sync " + path);
        const bool folder = path == dir_.string();
        if ((c.fault == Fault::FileSync && !folder) || (c.fault == Fault::FolderSync && folder)) {
          errno = EIO;
          return -1;
        }
        return ::fsync(fd);
      };
      // The copy is taken before rename is replaced, so the wrapper forwards to the earlier rename
      // rather than to itself.
      FileSystemCalls renames = calls;
      calls.rename = [&](const std::string& from, const std::string& to, bool noReplace) {
        steps.push_back("rename " + fs::path(to).filename().string());
        if (c.fault == Fault::Rename) {
          errno = EXDEV;
          return -1;
        }
        return renames.Rename(from, to, noReplace);
      };
      const std::string target = (dir_ / "a.jpg").string();
      Placement placed;
      std::string part;
      if (owned) {
        PartFile file = PartFile::Claim(target, calls);
        ASSERT_TRUE(file.IsOpen()) << file.Error();
        part = file.Path();
        ASSERT_TRUE(file.Write("new"));
        placed = file.Commit(c.ifTaken);
        EXPECT_FALSE(file.Claimed());
      } else {
        part = ClaimPartFile(target);
        std::ofstream(part) << "new";
        placed = CommitFile(part, target, c.ifTaken, calls);
      }
      // Whether the commit succeeds or fails, the part file is gone.
      EXPECT_FALSE(fs::exists(part));
      // The file sync always comes first; when it fails, nothing is renamed and the folder is not
      // synced.
      std::vector<std::string> expectedSteps{"sync " + part};
      if (c.fault != Fault::FileSync) {
        // KeepExisting tries each name in turn until one is free.
        if (c.ifTaken == IfTaken::KeepExisting) {
          // Example: with a.jpg and a-2.jpg taken, renames go to a.jpg, then a-2.jpg, then
          // a-3.jpg, which is free. The bare name is followed by -2, and the loop stops at the
          // expected name.
          for (long k = 1; k <= static_cast<long>(c.existing.size()) + 1; ++k) {
            const std::string name = k == 1 ? "a.jpg" : "a-" + std::to_string(k) + ".jpg";
            expectedSteps.push_back("rename " + name);
            if (name == c.expected) break;
          }
        } else {
          expectedSteps.push_back("rename a.jpg");
        }
        // The folder sync follows only a rename that succeeded.
        if (c.fault != Fault::Rename) expectedSteps.push_back("sync " + dir_.string());
      }
      EXPECT_EQ(steps, expectedSteps);
      if (c.expected.empty()) {
        EXPECT_EQ(placed.path, "");
        EXPECT_FALSE(placed.durable);
        EXPECT_NE(placed.error, "");
      } else {
        EXPECT_EQ(placed.path, (dir_ / c.expected).string());
        EXPECT_EQ(ReadFile(placed.path), "new");
        // Under its name but not known to be on the disk: not durable, and said so.
        EXPECT_EQ(placed.durable, c.fault != Fault::FolderSync);
        EXPECT_EQ(placed.error.empty(), c.fault != Fault::FolderSync) << placed.error;
      }
      // Existing files keep "old" unless their name is the one the new file took, so KeepExisting
      // overwrites nothing.
      for (const auto& name : c.existing) {
        if (name != c.expected) {
          EXPECT_EQ(ReadFile(dir_ / name), "old") << name;
        }
      }
    }
  }
  // A folder that is gone by the commit: the part file goes and no name is left behind.
  Reset();
  // Claimed in dir_ but committed into a folder that does not exist, so the rename cannot succeed.
  const std::string part = ClaimPartFile((dir_ / "b.jpg").string());
  const Placement placed = CommitFile(part, (dir_ / "no-folder" / "b.jpg").string(), IfTaken::Replace);
  EXPECT_EQ(placed.path, "");
  EXPECT_FALSE(fs::exists(part));
}

// Interrupted and short writes are carried on; a write that fails leaves no part file.
TEST_F(DurableFiles, WritesCarryOnAfterInterruptionsAndAFailedWriteLeavesNoPartFile) {
  // 100000 bytes at 1000 per call need 100 writes.
  const std::string bytes(100000, 'x');
  const struct {
    const char* what;
    int failWith;  // 0: every call writes at most 1000 bytes, after one EINTR
  } cases[] = {
      {"interrupted and short writes", 0},
      {"no space", ENOSPC},
      {"read-only", EROFS},
      {"nothing written", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    int calls = 0;
    FileSystemCalls faulty;
    // Call 1 fails with EINTR, and later calls write at most 1000 bytes. With failWith set, call 2
    // writes 1000 bytes and call 3 fails; with -1, every call returns 0.
    faulty.write = [&](int fd, const void* data, std::size_t size, const std::string&) -> ssize_t {
      ++calls;
      if (c.failWith == -1) return 0;
      if (c.failWith != 0 && calls > 2) {
        errno = c.failWith;
        return -1;
      }
      if (calls == 1) {
        errno = EINTR;
        return -1;
      }
      return ::write(fd, data, std::min<std::size_t>(size, 1000));
    };
    PartFile part = PartFile::Claim((dir_ / "page.tif").string(), faulty);
    ASSERT_TRUE(part.IsOpen());
    const bool written = part.Write(bytes);
    // Only the first row succeeds: an EINTR or a short count is carried on, while a failure with
    // an errno or a return of 0 ends the write.
    EXPECT_EQ(written, c.failWith == 0);
    if (written) {
      // At least 101 calls: one EINTR plus 100 writes of 1000 bytes.
      EXPECT_GT(calls, 100);
      const Placement placed = part.Commit(IfTaken::Replace);
      ASSERT_TRUE(placed.durable) << placed.error;
      EXPECT_EQ(ReadFile(placed.path), bytes);
      EXPECT_EQ(Entries(dir_), std::vector<std::string>{"page.tif"});
    } else {
      // The part file's own path also starts with the target and a dot, so either name fits this
      // prefix.
      EXPECT_EQ(part.Error().rfind("cannot write " + (dir_ / "page.tif").string() + ".", 0), 0u) << part.Error();
      if (c.failWith > 0) {
        EXPECT_NE(part.Error().find(std::strerror(c.failWith)), std::string::npos) << part.Error();
      }
      // A failed write gives up the claim and deletes the part file at once; a later Commit is not
      // durable and places nothing.
      EXPECT_FALSE(part.Claimed());
      EXPECT_TRUE(Entries(dir_).empty());
      EXPECT_FALSE(part.Commit(IfTaken::Replace).durable);
      EXPECT_TRUE(Entries(dir_).empty());
    }
  }
}

// A small file written whole: the old one stays until the new one is complete, keeps its
// permission bits, and no part file is left whatever happens.
TEST_F(DurableFiles, WholeFileReplacesAtomicallyAndKeepsThePermissions) {
  const std::string path = (dir_ / "Probex.pkl").string();
  std::ofstream(path) << "old contents";
  // The old file's mode 0640 must survive the replace.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, "new", error)) << error;
  EXPECT_EQ(ReadFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"Probex.pkl"});
  std::string read;
  ASSERT_TRUE(ReadWholeFile(path, read));
  EXPECT_EQ(read, "new");

  // A full disk half-way: the old file is as it was.
  FileSystemCalls full;
  // Every write fails with ENOSPC: WriteWholeFile refuses with the system's text, and the old
  // content and the folder listing stay as they were.
  full.write = [](int, const void*, std::size_t, const std::string&) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_FALSE(WriteWholeFile(path, "newer", error, full));
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"Probex.pkl"});

  // A folder that does not exist: an error naming it, and nothing is created.
  const std::string nowhere = (dir_ / "no-such-folder" / "Probex.pkl").string();
  // The error names the missing folder, and the folder is not created.
  EXPECT_FALSE(WriteWholeFile(nowhere, "x", error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
  EXPECT_FALSE(ReadWholeFile(nowhere, read));
}

TEST_F(DurableFiles, PartFilesOfEndedProcessesAreRemovedAndNothingElse) {
  // A process id that no longer runs: a child that has ended and been reaped.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child);
  const std::string mine = std::to_string(::getpid());
  // Only page-1's file is stale: page-2 carries this process's id, page-3 has no id, notes has a
  // suffix that is not a number, and page-4 is not a part file.
  for (const std::string& name : std::vector<std::string>{"page-1.jpg." + gone + "-1.part", "page-2.jpg." + mine + "-7.part",
                                  "page-3.jpg.part", "notes." + gone + "-x.part", "page-4.jpg"}) {
    std::ofstream(dir_ / name) << "x";
  }
  // A symlink named like a stale part file is kept, and so is its target.
  fs::create_symlink(dir_ / "page-4.jpg", dir_ / ("page-5.jpg." + gone + "-2.part"));

  // The full paths of the removed files are returned.
  const std::vector<std::string> removed = RemoveStalePartFiles(dir_.string());
  EXPECT_EQ(removed, std::vector<std::string>{(dir_ / ("page-1.jpg." + gone + "-1.part")).string()});
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"notes." + gone + "-x.part", "page-2.jpg." + mine + "-7.part",
                                                      "page-3.jpg.part", "page-4.jpg",
                                                      "page-5.jpg." + gone + "-2.part"}));
  // A missing folder gives an empty list.
  EXPECT_TRUE(RemoveStalePartFiles((dir_ / "no-such-folder").string()).empty());
}

TEST_F(DurableFiles, AFolderThatRefusesFilesIsReportedWithTheSystemsReason) {
  FileSystemCalls readOnly;
  // Every open fails with EROFS: the claim fails, creates nothing, and keeps EROFS as its
  // ErrorCode along with the system's text.
  readOnly.open = [](const std::string&, int, mode_t) {
    errno = EROFS;
    return -1;
  };
  PartFile part = PartFile::Claim((dir_ / "page-1.jpg").string(), readOnly);
  EXPECT_FALSE(part.Claimed());
  EXPECT_EQ(part.ErrorCode(), EROFS);
  EXPECT_NE(part.Error().find(std::strerror(EROFS)), std::string::npos) << part.Error();
  EXPECT_TRUE(Entries(dir_).empty());

  FileSystemCalls full;
  full.write = [](int, const void*, std::size_t, const std::string&) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  // The claim works, but writes fail with ENOSPC; ErrorCode keeps it, and the Commit that follows
  // places nothing and leaves no part file.
  PartFile page = PartFile::Claim((dir_ / "page-1.jpg").string(), full);
  ASSERT_TRUE(page.IsOpen());
  EXPECT_FALSE(page.Write("bytes"));
  EXPECT_EQ(page.ErrorCode(), ENOSPC);
  const Placement placed = page.Commit(IfTaken::Replace);
  EXPECT_FALSE(placed.durable);
  EXPECT_TRUE(Entries(dir_).empty());  // no part file left behind
}

}  // namespace
}  // namespace durable_files
