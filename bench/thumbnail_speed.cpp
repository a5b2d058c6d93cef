// A thumbnail of a scanned page: our scaled JPEG decoding against a full decode by wxImage and a
// rescale, side by side on the same file: a 300 dpi A4 page (2480 x 3508) of about 1 MiB.
//   bench_thumbnail_speed [ROUNDS [JPEG]]   (default 15; each round times both once, in turn)
// JPEG: another page to time in place of the bench's own (a page saved from the simulator, say).
// Prints the median wall time and processor time of each and their ratios (the processor time
// holds still while other programs load the machine). Goal: ours at least 8 times faster.
#include <turbojpeg.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "bench/bench_process.h"
#include "page_thumbnails/thumbnail.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kWidth = 2480, kHeight = 3508;
constexpr page_thumbnails::BoxSize kBox{120, 160};

// A colour scan of a printed page: off-white paper with a little scanner noise, lines of text
// (strokes of dark ink), a photograph in one corner, at the JPEG quality that brings it nearest
// to 1 MiB, as a scanner at 300 dpi delivers such a page.
std::string ScannedPage(int& chosenQuality) {
  std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3, 0);
  std::mt19937 random(7);
  auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * kWidth + x) * 3]; };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int grain = static_cast<int>(random() % 5) - 2;
      unsigned char* p = at(x, y);
      p[0] = static_cast<unsigned char>(246 + grain);
      p[1] = static_cast<unsigned char>(244 + grain);
      p[2] = static_cast<unsigned char>(236 + grain);
    }
  }
  // Text: words of letters, each letter a few vertical and horizontal strokes.
  for (int line = 260; line + 34 < kHeight - 260; line += 62) {
    if (line > 2300 && line < 3200) continue;  // the photograph's rows keep a narrower column
    for (int x = 240; x < kWidth - 240;) {
      const int letters = 2 + static_cast<int>(random() % 9);
      for (int l = 0; l < letters && x + 22 < kWidth - 240; ++l, x += 24) {
        const unsigned shape = random();
        for (int y = line; y < line + 30; ++y) {
          for (int dx = 0; dx < 20; ++dx) {
            const bool stem = (shape & 1) ? dx < 4 : (dx >= 8 && dx < 12);
            const bool bar = ((shape >> 1) & 1) ? (y - line) < 4 : (y - line) >= 26;
            const bool side = ((shape >> 2) & 1) && dx >= 16;
            if (stem || bar || side) {
              unsigned char* p = at(x + dx, y);
              const unsigned char ink = static_cast<unsigned char>(20 + random() % 40);
              p[0] = p[1] = ink;
              p[2] = static_cast<unsigned char>(ink + 10);
            }
          }
        }
      }
      x += 26;
    }
  }
  // A photograph: smooth colour with fine texture.
  for (int y = 2300; y < 3200; ++y) {
    for (int x = 1300; x < 2240; ++x) {
      unsigned char* p = at(x, y);
      const int t = static_cast<int>(random() % 17) - 8;
      p[0] = static_cast<unsigned char>(std::clamp(90 + (x - 1300) / 8 + t, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(140 + (y - 2300) / 10 + t, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(200 - (x - 1300) / 10 + t, 0, 255));
    }
  }
  std::string best;
  tjhandle handle = tjInitCompress();
  long long bestDistance = -1;
  for (int quality = 95; quality >= 50; quality -= 5) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, 0) == 0) {
      const long long distance = std::llabs(static_cast<long long>(size) - (1LL << 20));
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        chosenQuality = quality;
        best.assign(reinterpret_cast<const char*>(jpeg), size);
      }
    }
    tjFree(jpeg);
  }
  tjDestroy(handle);
  return best;
}

// Processor time of this thread, in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  wxInitializer wx;
  wxInitAllImageHandlers();

  std::string pattern = (fs::temp_directory_path() / "bench-thumbnail-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path folder = pattern;
  const std::string path = argc > 2 ? std::string(argv[2]) : (folder / "page.jpg").string();
  int quality = 0;
  const std::string page = argc > 2 ? std::string() : ScannedPage(quality);
  if (argc <= 2) std::ofstream(path, std::ios::binary) << page;

  std::vector<double> ours, wxHigh, wxNormal, oursCpu, wxHighCpu, wxNormalCpu;
  bool same = true;
  const double loadBefore = bench::LoadAverage();
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    double cpu = ThreadCpuMs();
    const page_thumbnails::Thumbnail thumbnail = page_thumbnails::MakeThumbnail(path, kBox);
    oursCpu.push_back(ThreadCpuMs() - cpu);
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    same &= thumbnail.kind == page_thumbnails::ThumbnailKind::Picture;

    for (auto rescale : {wxIMAGE_QUALITY_HIGH, wxIMAGE_QUALITY_NORMAL}) {
      start = Clock::now();
      cpu = ThreadCpuMs();
      wxImage image(path, wxBITMAP_TYPE_JPEG);
      image.Rescale(thumbnail.image.width, thumbnail.image.height, rescale);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      (rescale == wxIMAGE_QUALITY_HIGH ? wxHighCpu : wxNormalCpu).push_back(ThreadCpuMs() - cpu);
      (rescale == wxIMAGE_QUALITY_HIGH ? wxHigh : wxNormal).push_back(ms);
      same &= image.IsOk() && image.GetWidth() == thumbnail.image.width;
    }
  }
  const double loadAfter = bench::LoadAverage();
  fs::remove_all(folder);

  if (argc > 2) {
    std::error_code ignored;
    std::printf("page: %s, %ju bytes; ", path.c_str(), static_cast<std::uintmax_t>(fs::file_size(path, ignored)));
  } else {
    std::printf("page: %d x %d JPEG (quality %d, 4:2:0) of %zu bytes; ", kWidth, kHeight, quality, page.size());
  }
  std::printf("thumbnail box %d x %d; %d rounds; load %.1f-%.1f\n", kBox.width, kBox.height, rounds, loadBefore,
              loadAfter);
  std::printf("                                              wall (median)          processor (median)\n");
  std::printf("  scaled decoding (page_thumbnails)          %7.2f ms              %7.2f ms\n", Median(ours),
              Median(oursCpu));
  std::printf("  wxImage full decode + Rescale(HIGH)        %7.2f ms  %5.1f x     %7.2f ms  %5.1f x\n", Median(wxHigh),
              Median(wxHigh) / Median(ours), Median(wxHighCpu), Median(wxHighCpu) / Median(oursCpu));
  std::printf("  wxImage full decode + Rescale(NORMAL)      %7.2f ms  %5.1f x     %7.2f ms  %5.1f x\n", Median(wxNormal),
              Median(wxNormal) / Median(ours), Median(wxNormalCpu), Median(wxNormalCpu) / Median(oursCpu));
  const bool met = Median(wxHigh) / Median(ours) >= 8.0;
  std::printf("goal: at least 8 x faster than the full decode and a box-average rescale (wall): %s\n",
              met ? "met" : "NOT met");
  return same ? 0 : 1;
}
