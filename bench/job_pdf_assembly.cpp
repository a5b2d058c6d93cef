// Assembling one job's PDF from 200 JPEG pages of 1 MB each: time beyond reading the page
// files once, peak memory above idle, and the PDF's size against the pages' size.
//   bench_job_pdf [PAGES [BYTES_PER_PAGE]]      (default 200 pages of 1 MiB)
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

// Reads every page file whole, once: the least any assembly has to do.
double ReadAllOnce(const std::vector<std::string>& files) {
  std::vector<char> buffer(256 * 1024);
  const auto start = Clock::now();
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
  }
  return Seconds(start);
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

  constexpr int kRounds = 5;
  std::vector<double> beyond;
  double bestRead = 1e9, bestAssembly = 1e9, bestCpu = 1e9;
  long idle = 0, peak = 0;
  unsigned long long pdfBytes = 0;
  bool ok = true;
  ReadAllOnce(files);  // warm the page cache for both measurements alike
  for (int round = 0; round < kRounds; ++round) {
    const double read = ReadAllOnce(files);
    idle = bench::StatusKiB("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // peak starts again from here
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    const job_pdf::PdfResult result = job_pdf::WriteJobPdf(files, pdf, 300);
    const double assembly = Seconds(start);
    bestCpu = std::min(bestCpu, CpuSeconds() - cpuBefore);
    peak = std::max(peak, bench::StatusKiB("VmHWM:") - idle);
    ok = ok && result.written && result.pagesWritten == static_cast<size_t>(pages) && result.leftOut.empty();
    pdfBytes = fs::file_size(pdf);
    beyond.push_back(assembly - read);
    bestRead = std::min(bestRead, read);
    bestAssembly = std::min(bestAssembly, assembly);
  }
  std::sort(beyond.begin(), beyond.end());
  const double median = beyond[beyond.size() / 2];
  const double peakMiB = peak / 1024.0;
  const double overhead = (static_cast<double>(pdfBytes) - static_cast<double>(pageBytes)) / pageBytes;
  std::printf("%d JPEG pages, %.1f MB in all; %d rounds\n", pages, pageBytes / 1e6, kRounds);
  std::printf("reading the files once: best %.3f s; assembling the PDF: best %.3f s\n", bestRead, bestAssembly);
  std::printf("processor time of the assembly (user + system): best %.3f s\n", bestCpu);
  std::printf("time beyond reading once: median %.3f s = %.2f x the 0.5 s goal -> %s\n", median, median / 0.5,
              median <= 0.5 ? "met" : "NOT met");
  std::printf("peak resident memory above idle: %.1f MiB = %.2f x the 32 MiB goal -> %s\n", peakMiB,
              peakMiB / 32.0, peakMiB <= 32.0 ? "met" : "NOT met");
  std::printf("PDF %llu bytes = pages + %.4f %% -> %s\n", pdfBytes, overhead * 100,
              overhead < 0.01 ? "met" : "NOT met");
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!ok) {
    std::printf("the PDF was not written whole\n");
    return 1;
  }
  return median <= 0.5 && peakMiB <= 32.0 && overhead < 0.01 ? 0 : 1;
}
