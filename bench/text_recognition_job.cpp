// Recognising a job's pages: simulator text pages at 300 dpi recognised as one job (one engine
// per core, each loaded once) and written as a searchable PDF, against running the tesseract
// command once per page, one after another, as a user would script it. Pages per minute of both,
// word accuracy against the pages' known text (clean pages, and pages with noise and a 1 degree
// skew), peak memory.
//   bench_text_recognition [PAGES [ENGINES]]      (default 50 pages, one engine per core)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "job_pdf/job_pdf.h"
#include "simulator/known_text.h"
#include "simulator/page_image.h"
#include "text_recognition/job_recogniser.h"

// RunTesseract passes this process's environment to each tesseract run, so the command sees the
// same PATH and variables that a user's script would.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Words = std::vector<std::string>;

// The page images, the recogniser's options and the PDF writer's options all get this same
// resolution.
constexpr int kDpi = 300;

// Wall time on the steady clock, which changes to the system clock cannot move.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// User plus system processor time. RUSAGE_SELF covers every thread of this process, including the
// job's engines, and RUSAGE_CHILDREN covers the children that have ended and been waited for,
// which here are the tesseract runs.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The 1, 5 and 15 minute load averages, printed before each run so a slow figure can be told apart
// from a busy machine. When getloadavg fails, the zeros stay.
std::string Load() {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// Splits on any whitespace, so line breaks and runs of spaces in tesseract's text file count as
// single gaps. Punctuation stays attached to its word.
Words WordsOf(const std::string& text) {
  Words words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Word edits (a word missed, added or read wrong) that turn `got` into `known`.
std::size_t WordErrors(const Words& known, const Words& got) {
  // Levenshtein distance over words, keeping only two rows. For example, known "a b c" against got
  // "a c" gives 1 (b missed), and against "a x c" also gives 1 (b read as x).
  std::vector<std::size_t> previous(got.size() + 1), current(got.size() + 1);
  // Row zero: turning j words read into no known words takes j deletions.
  for (std::size_t j = 0; j <= got.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= known.size(); ++i) {
    // Column zero: i known words against nothing read are i misses.
    current[0] = i;
    for (std::size_t j = 1; j <= got.size(); ++j)
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (known[i - 1] == got[j - 1] ? 0 : 1)});
    // After the swap, `previous` holds the row just finished, which is why the result is read from
    // it.
    std::swap(previous, current);
  }
  return previous[got.size()];
}

// Sums words and errors over all pages, so Percent weighs every word equally rather than every
// page.
struct Accuracy {
  std::size_t words = 0, errors = 0;
  void Add(long page, const Words& got) {
    // The same page number n is given to MakePageImage in main and to KnownText here, and main
    // counts it from 1.
    const Words known = WordsOf(sim::KnownText(page));
    words += known.size();
    errors += WordErrors(known, got);
  }
  // With no known words it reports 0. Extra words read can make errors exceed words, which takes
  // the figure below zero. Example: 1000 words with 7 errors give 99.3.
  double Percent() const { return words ? 100.0 * (1.0 - static_cast<double>(errors) / words) : 0; }
};

// A page the job gave no text yields no words, so every known word on it counts as missed.
Words WordsOf(const std::optional<job_pdf::PageText>& text) {
  Words words;
  if (text)
    for (const auto& line : text->lines)
      for (const auto& word : line.words) words.push_back(word.text);
  return words;
}

// Runs `tesseract PAGE BASE` (BASE.txt is the text) and waits for it; false when it failed.
bool RunTesseract(const std::string& page, const std::string& base, const std::string& tessdata) {
  // tesseract writes BASE.txt. The same tessdata folder and -l eng give the command the same
  // language data as the job.
  std::vector<std::string> args = {"tesseract", page, base, "--tessdata-dir", tessdata, "-l", "eng"};
  std::vector<char*> argv;
  // posix_spawnp wants non-const char*, so `args` is not const and data() is used.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 go to /dev/null, so terminal output does not enter the timing.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks up "tesseract" on PATH, as a shell would.
  const int spawned = posix_spawnp(&pid, "tesseract", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Retried only when a signal interrupts the wait; any other waitpid failure counts as a failed
  // run.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Only a normal exit with status 0 counts; a run ended by a signal fails.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A missing output file gives an empty string, so that page scores as all words missed.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct JobRun {
  double seconds = 0, cpu = 0;       // recognition and text layer together
  double textLayerSeconds = 0;       // the searchable PDF's writing alone
  bool textLayerWhole = true;
  // peakKiB is VmHWM, the process's high-water resident size, read after the run; peakAboveIdleKiB
  // subtracts the VmRSS read just before it.
  long peakKiB = 0, peakAboveIdleKiB = 0;
  text_recognition::JobText text;
};

// The searchable PDF from the job's recognised words; false unless every page got its text.
bool WriteSearchablePdf(const std::vector<std::string>& files, const text_recognition::JobText& text,
                        const std::string& pdf, double& seconds) {
  const auto start = Clock::now();
  job_pdf::JobPdfOptions options;
  options.scanDpi = kDpi;
  options.pageText = text.Source();
  const job_pdf::PdfResult written = job_pdf::WriteJobPdf(files, pdf, options);
  seconds = Seconds(start);
  // One page without text makes the whole layer count as incomplete; for example, 49 of 50 pages
  // with text gives false.
  return written.written && written.pagesWithText == files.size();
}

JobRun RecogniseAsOneJob(const std::vector<std::string>& files, unsigned engines, const std::string& pdf) {
  JobRun run;
  // The current resident size, read before the engines are created, serves as the idle baseline.
  const long idle = bench::StatusKiB("VmRSS:");
  bench::ResetPeak();
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  const auto start = Clock::now();
  text_recognition::JobRecognitionOptions options;
  options.scanDpi = kDpi;
  options.engines = engines;
  // Recognition and PDF writing lie inside one timed span, so the job's pages per minute include
  // the text layer.
  run.text = text_recognition::RecogniseJob(files, options);
  run.textLayerWhole = WriteSearchablePdf(files, run.text, pdf, run.textLayerSeconds);
  run.seconds = Seconds(start);
  run.cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
  run.peakKiB = bench::StatusKiB("VmHWM:");
  run.peakAboveIdleKiB = run.peakKiB - idle;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one page; a non-numeric argument reads as 0 and becomes 1.
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  // Negative input clamps to 0, the default, which the summary prints as one per core.
  const unsigned engines = argc > 2 ? static_cast<unsigned>(std::max(0, std::atoi(argv[2]))) : 0;
  // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/text-recognition-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  const std::string tessdata = text_recognition::TessdataFolder().string();

  // Both sets share page numbers and kind; only the noise and the 1 degree skew differ.
  sim::PageContent clean, rough;
  clean.kind = rough.kind = "text";
  rough.noise = true;
  rough.skewDegrees = 1;
  std::vector<std::string> cleanFiles, roughFiles;
  // All pages are written before any timing starts, so making and encoding the images stays out of
  // every measurement.
  for (int n = 1; n <= pages; ++n) {
    cleanFiles.push_back((work / ("clean-" + std::to_string(n) + ".jpg")).string());
    std::ofstream(cleanFiles.back(), std::ios::binary) << sim::MakePageImage("jpeg", n, 0, clean, kDpi)->Bytes();
    roughFiles.push_back((work / ("rough-" + std::to_string(n) + ".jpg")).string());
    std::ofstream(roughFiles.back(), std::ios::binary) << sim::MakePageImage("jpeg", n, 0, rough, kDpi)->Bytes();
  }
  std::printf("%d simulator text pages at %d dpi (letter, JPEG); language data %s\n", pages, kDpi, tessdata.c_str());

  // The reference: the command, once per page, one after another.
  std::printf("load before the tesseract command: %s\n", Load().c_str());
  // Children's usage accumulates over the process's life, so the difference around the loop covers
  // these runs alone.
  const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  auto start = Clock::now();
  bool commandOk = true;
  // The call comes before `&& commandOk`, so every page still runs after a failure, while
  // commandOk stays false once any run fails.
  for (int n = 1; n <= pages; ++n)
    commandOk = RunTesseract(cleanFiles[n - 1], (work / ("out-" + std::to_string(n))).string(), tessdata) && commandOk;
  const double commandSeconds = Seconds(start);
  const double commandCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
  // For children, ru_maxrss is the peak of the largest single child, not a sum, hence "per run" in
  // the summary.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  Accuracy commandAccuracy;
  // Only the clean pages go through the command; the noisy set is measured for the job alone.
  for (int n = 1; n <= pages; ++n) commandAccuracy.Add(n, WordsOf(ReadFile((work / ("out-" + std::to_string(n) + ".txt")).string())));

  std::printf("load before the job: %s\n", Load().c_str());
  const JobRun job = RecogniseAsOneJob(cleanFiles, engines, (work / "clean.pdf").string());
  Accuracy jobAccuracy;
  // The job indexes pages from 0, while KnownText is given n from 1.
  for (int n = 1; n <= pages; ++n) jobAccuracy.Add(n, WordsOf(job.text.TextOf(n - 1, 0)));

  std::printf("load before the job on noisy, skewed pages: %s\n", Load().c_str());
  const JobRun roughJob = RecogniseAsOneJob(roughFiles, engines, (work / "rough.pdf").string());
  Accuracy roughAccuracy;
  for (int n = 1; n <= pages; ++n) roughAccuracy.Add(n, WordsOf(roughJob.text.TextOf(n - 1, 0)));
  std::printf("load after: %s\n\n", Load().c_str());

  // For example, 50 pages in 40 s is 75 pages per minute; a ratio above 1 means the job was
  // faster.
  const double commandRate = pages * 60 / commandSeconds, jobRate = pages * 60 / job.seconds;
  const double ratio = jobRate / commandRate;
  std::printf("tesseract command, page by page: %.1f s = %.1f pages/min (processor %.1f s, peak %.0f MiB per run)%s\n",
              commandSeconds, commandRate, commandCpu, children.ru_maxrss / 1024.0, commandOk ? "" : " (some runs FAILED)");
  std::printf("one job, engines %s: %.1f s = %.1f pages/min (processor %.1f s)\n",
              engines ? std::to_string(engines).c_str() : "one per core", job.seconds, jobRate, job.cpu);
  std::printf("  of which writing the searchable PDF (text layer over every page): %.2f s\n", job.textLayerSeconds);
  std::printf("pages per minute, job against command: %.2f x the command -> %s (goal >= 1.8)\n", ratio,
              ratio >= 1.8 ? "met" : "NOT met");
  std::printf("word accuracy, clean pages: job %.2f %% (%zu of %zu words wrong) -> %s (goal >= 99 %%); command %.2f %%\n",
              jobAccuracy.Percent(), jobAccuracy.errors, jobAccuracy.words, jobAccuracy.Percent() >= 99 ? "met" : "NOT met",
              commandAccuracy.Percent());
  std::printf("word accuracy, noise and 1 degree skew: job %.2f %% (%zu of %zu words wrong) -> %s (goal >= 95 %%); %.1f s\n",
              roughAccuracy.Percent(), roughAccuracy.errors, roughAccuracy.words,
              roughAccuracy.Percent() >= 95 ? "met" : "NOT met", roughJob.seconds);
  std::printf("peak resident memory of the process: %.0f MiB during the job on clean pages (%.0f MiB above idle), "
              "%.0f MiB during the job on noisy pages\n",
              job.peakKiB / 1024.0, job.peakAboveIdleKiB / 1024.0, roughJob.peakKiB / 1024.0);
  // Both runs must recognise every page and write text on every PDF page; together with commandOk
  // this decides the exit status.
  const bool whole = job.text.pagesRecognised == pages && roughJob.text.pagesRecognised == pages &&
                     job.textLayerWhole && roughJob.textLayerWhole;
  if (!whole) std::printf("NOT every page was recognised and written with its text\n");

  std::error_code ec;
  // Removal errors are caught in `ec` so that cleanup cannot change the exit status.
  fs::remove_all(work, ec);
  return whole && commandOk ? 0 : 1;
}
