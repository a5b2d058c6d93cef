// Assembling one job's PDF from 200 JPEG pages of 1 MiB each, against a plain copy of the same
// page files into one file, round by round in the same run: wall time, processor time, peak
// memory above idle, and the PDF's size against the pages' size.
//   bench_job_pdf [PAGES [BYTES_PER_PAGE]]      (default 200 pages of 1 MiB)
// The PDF writer syncs its file before the rename and the folder after it, so the copy does too:
// both are measured as a file that survives a crash. The copy without syncing is shown beside.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "durable_files/part_file.h"
#include "job_pdf/job_pdf.h"
#include "simulator/jpeg_page.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// User plus system time of this process so far: on a shared machine, what the work itself cost.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Every page file read and written into one file through a 1 MiB buffer; with `durable`, the
// file synced, renamed into place and its folder synced, as the PDF writer does.
bool CopyIntoOneFile(const std::vector<std::string>& files, const fs::path& target, bool durable) {
  const std::string part = target.string() + ".part";
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return false;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (const auto& f : files) {
    const int in = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      ok = false;
      break;
    }
    ssize_t n = 0;
    while (ok && (n = ::read(in, buffer.data(), buffer.size())) > 0) ok = ::write(out, buffer.data(), n) == n;
    ::close(in);
  }
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    std::remove(part.c_str());
    return false;
  }
  return durable ? durable_files::CommitFile(part, target.string(), durable_files::IfTaken::Replace).durable
                 : std::rename(part.c_str(), target.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
  const long long perPage = argc > 2 ? std::atoll(argv[2]) : (1LL << 20);
  char pattern[] = "/tmp/job-pdf-bench-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  std::vector<std::string> files;
  unsigned long long pageBytes = 0;
  for (int n = 1; n <= pages; ++n) {
    files.push_back((work / ("image-20261216193000-" + std::to_string(n) + ".jpg")).string());
    const std::string bytes = sim::JpegPage(n, static_cast<uint64_t>(perPage))->Bytes();
    std::ofstream(files.back(), std::ios::binary) << bytes;
    pageBytes += bytes.size();
  }
  const std::string pdf = (work / "image-20261216193000.pdf").string();
  const fs::path copy = work / "copy.bin";

  constexpr int kRounds = 5;
  std::vector<double> copies, plainCopies, assemblies, copyCpu, assemblyCpu;
  long idle = 0, peak = 0;
  unsigned long long pdfBytes = 0;
  bool ok = CopyIntoOneFile(files, copy, false);  // warm the page cache for both alike
  for (int round = 0; round < kRounds && ok; ++round) {
    auto start = Clock::now();
    ok = CopyIntoOneFile(files, copy, false);
    plainCopies.push_back(Seconds(start));

    double cpu = CpuSeconds();
    start = Clock::now();
    ok = ok && CopyIntoOneFile(files, copy, true);
    copies.push_back(Seconds(start));
    copyCpu.push_back(CpuSeconds() - cpu);

    idle = bench::StatusKiB("VmRSS:");
    bench::ResetPeak();
    cpu = CpuSeconds();
    start = Clock::now();
    const job_pdf::PdfResult result = job_pdf::WriteJobPdf(files, pdf, 300);
    assemblies.push_back(Seconds(start));
    assemblyCpu.push_back(CpuSeconds() - cpu);
    peak = std::max(peak, bench::StatusKiB("VmHWM:") - idle);
    ok = ok && result.written && result.pagesWritten == static_cast<size_t>(pages) && result.leftOut.empty();
    pdfBytes = ok ? fs::file_size(pdf) : 0;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!ok) {
    std::printf("the copy or the PDF was not written whole\n");
    return 1;
  }
  const double copyTime = Median(copies), assemblyTime = Median(assemblies);
  const double ratio = assemblyTime / copyTime;
  const double peakMiB = peak / 1024.0;
  const double overhead = (static_cast<double>(pdfBytes) - static_cast<double>(pageBytes)) / pageBytes;
  std::printf("%d JPEG pages, %.1f MB in all; %d rounds, medians (best in brackets)\n", pages, pageBytes / 1e6,
              kRounds);
  std::printf("plain copy into one file, synced:     %.3f s (%.3f s), processor %.3f s\n", copyTime,
              *std::min_element(copies.begin(), copies.end()), Median(copyCpu));
  std::printf("plain copy into one file, not synced: %.3f s (%.3f s)\n", Median(plainCopies),
              *std::min_element(plainCopies.begin(), plainCopies.end()));
  std::printf("assembling the PDF (synced):          %.3f s (%.3f s), processor %.3f s\n", assemblyTime,
              *std::min_element(assemblies.begin(), assemblies.end()), Median(assemblyCpu));
  std::printf("assembly against the synced copy: %.2f x, goal <= 3 x -> %s\n", ratio, ratio <= 3 ? "met" : "NOT met");
  std::printf("(against the copy not synced: %.2f x; the sync is no part of that copy)\n",
              assemblyTime / Median(plainCopies));
  std::printf("peak resident memory above idle: %.1f MiB, goal <= 32 MiB -> %s\n", peakMiB,
              peakMiB <= 32.0 ? "met" : "NOT met");
  std::printf("PDF %llu bytes = pages + %.4f %%, goal < +1 %% -> %s\n", pdfBytes, overhead * 100,
              overhead < 0.01 ? "met" : "NOT met");
  return ratio <= 3 && peakMiB <= 32.0 && overhead < 0.01 ? 0 : 1;
}
