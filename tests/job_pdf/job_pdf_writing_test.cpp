// How the job PDF reaches the disk: a write that fails or is cancelled leaves nothing in place, a job of more
// PDF page files than a process may hold open still makes one PDF, and while the PDF is written
// each JPEG page file is read once and no TIFF page is decoded again.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "job_pdf/job_pdf.h"
#include "tests/job_pdf/page_fixtures.h"
#include "tests/job_pdf/pdf_contents.h"
#include "tests/job_pdf/temp_folder_fixture.h"

namespace job_pdf_test {
namespace {

namespace fs = std::filesystem;

// What a child process's WriteJobPdf said.
struct ChildResult {
  bool written = false;
  std::size_t pagesWritten = 0;
  std::size_t leftOut = 0;
  std::string error;
};

// Runs `write` in a child process with `limits` applied there only, so that the limits never
// reach this process.
ChildResult InChild(const std::function<void()>& limits, const std::function<job_pdf::PdfResult()>& write) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, 0, 0, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    limits();
    const job_pdf::PdfResult result = write();
    const std::string report = std::to_string(result.written) + " " + std::to_string(result.pagesWritten) + " " +
                               std::to_string(result.leftOut.size()) + " " + result.error;
    const ssize_t sent = ::write(fds[1], report.data(), report.size());
    ::_exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildResult result;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.error = "the child process did not finish";
    return result;
  }
  int written = 0;
  int consumed = 0;
  std::sscanf(report.c_str(), "%d %zu %zu %n", &written, &result.pagesWritten, &result.leftOut, &consumed);
  result.written = written != 0;
  result.error = report.substr(static_cast<size_t>(consumed));
  return result;
}

std::set<std::string> FolderEntries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(JobPdfTest, AFailedWriteLeavesNothingInPlace) {
  const std::string jpeg = Put("page-1.jpg", MakeJpeg({}));
  TiffFixture fixture;
  fixture.compression = COMPRESSION_ADOBE_DEFLATE;
  WriteTiff(Path("page-2.tif"), fixture);
  const std::vector<std::string> pages = {jpeg, Path("page-2.tif")};
  const std::string jpegBytes = ReadFile(pages[0]), tiffBytes = ReadFile(pages[1]);

  ASSERT_TRUE(job_pdf::WriteJobPdf(pages, Path("whole.pdf")).written);
  const std::uintmax_t size = fs::file_size(Path("whole.pdf"));
  fs::remove(Path("whole.pdf"));
  WriteFile(Out(), "the PDF of an earlier job");
  const std::set<std::string> before = FolderEntries(dir_);

  // Half way, and at the very last byte, which only the final flush writes.
  for (const std::uintmax_t limit : {size / 2, size - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit) + " of " + std::to_string(size));
    const ChildResult result = InChild(
        [limit] {
          ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
          const rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
          ::setrlimit(RLIMIT_FSIZE, &fileSize);
        },
        [&] { return job_pdf::WriteJobPdf(pages, Out()); });
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.pagesWritten, 0u);
    EXPECT_NE(result.error.find(std::strerror(EFBIG)), std::string::npos) << result.error;
    EXPECT_EQ(ReadFile(Out()), "the PDF of an earlier job");
    EXPECT_EQ(FolderEntries(dir_), before) << "a part file or a temporary file was left behind";
    EXPECT_EQ(ReadFile(pages[0]), jpegBytes);
    EXPECT_EQ(ReadFile(pages[1]), tiffBytes);
  }
}

// A cancel once the PDF is complete: what stands under its name stays, no part file remains.
TEST_F(JobPdfTest, ACancelBeforeTheRenameLeavesTheEarlierFileInPlace) {
  const std::vector<std::string> pages = {Put("page-1.jpg", MakeJpeg({}))};
  WriteFile(Out(), "the PDF of an earlier job");
  const std::set<std::string> before = FolderEntries(dir_);
  int asked = 0;
  job_pdf::JobPdfOptions options;
  options.cancel = [&] { return ++asked > 0; };
  const job_pdf::PdfResult result = job_pdf::WriteJobPdf(pages, Out(), options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.written);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFile(Out()), "the PDF of an earlier job");
  EXPECT_EQ(FolderEntries(dir_), before);

  options.cancel = [] { return false; };
  const job_pdf::PdfResult kept = job_pdf::WriteJobPdf(pages, Out(), options);
  EXPECT_TRUE(kept.written) << kept.error;
  EXPECT_FALSE(kept.cancelled);
  EXPECT_NE(ReadFile(Out()).find("%PDF-"), std::string::npos);
}

TEST_F(JobPdfTest, MorePdfPageFilesThanOpenFilesMakeOnePdf) {
  constexpr int kFiles = 1100;
  std::vector<std::string> pages;
  for (int n = 1; n <= kFiles; ++n) pages.push_back(Put("image-" + std::to_string(n) + ".pdf", MakePdf(n)));
  const ChildResult result = InChild(
      [] {
        // The usual limit of a desktop session, whatever this machine allows.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_cur, 1024);
        ::setrlimit(RLIMIT_NOFILE, &files);
      },
      [&] { return job_pdf::WriteJobPdf(pages, Out()); });
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(result.pagesWritten, static_cast<size_t>(kFiles));
  EXPECT_EQ(result.leftOut, 0u);
  WrittenPdf pdf(Out());
  ASSERT_EQ(pdf.PageCount(), static_cast<size_t>(kFiles));
  for (const size_t index : {size_t{0}, size_t{kFiles / 2}, size_t{kFiles - 1}}) {
    EXPECT_EQ(PageShowsFile(pdf, index, pages[index]), "");
  }
}

TEST_F(JobPdfTest, WhileWritingEachJpegIsReadOnceAndNoTiffDecodedAgain) {
  TiffFixture fixture;
  fixture.compression = COMPRESSION_LZW;
  fixture.pages = 2;
  WriteTiff(Path("page-1.tif"), fixture);
  const std::vector<std::string> pages = {Path("page-1.tif"), Put("page-2.jpg", MakeJpeg({}))};

  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::map<int, std::string> watched;
  for (const auto& page : pages) watched[::inotify_add_watch(watch, page.c_str(), IN_OPEN)] = page;
  std::map<std::string, int> opens;
  const auto countOpens = [&] {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        ++opens[watched[event->wd]];
        at += sizeof(inotify_event) + event->len;
      }
    }
  };
  job_pdf::JobPdfOptions options;
  // Asked for the last page's words when every page file has been read, right before writing.
  options.pageText = [&](std::size_t file, std::size_t) -> std::optional<job_pdf::PageText> {
    if (file == pages.size() - 1) {
      countOpens();
      opens.clear();
    }
    return std::nullopt;
  };
  const job_pdf::PdfResult result = Write(pages, options);
  countOpens();
  ::close(watch);
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(opens[pages[1]], 1) << "the JPEG page file";
  EXPECT_EQ(opens[pages[0]], 0) << "the TIFF page file";
  WrittenPdf pdf(Out());
  EXPECT_EQ(PageShowsFile(pdf, 2, pages[1]), "");
}

TEST_F(JobPdfTest, ATextSourceThatGivesUpStopsTheWriting) {
  const std::string page = Put("page-1.jpg", MakeJpeg({}));
  WriteFile(Out(), "the image-only PDF");
  job_pdf::JobPdfOptions options;
  options.pageText = [](std::size_t, std::size_t) -> std::optional<job_pdf::PageText> {
    throw std::runtime_error("text recognition cancelled");
  };
  const job_pdf::PdfResult result = Write({page}, options);
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.error, "text recognition cancelled");
  EXPECT_EQ(ReadFile(Out()), "the image-only PDF");
}

}  // namespace
}  // namespace job_pdf_test
