// The request layer against a bare libcurl loop: the same status requests to the simulator.
// Prints both times and their ratio (goal: at most 1.15).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>
#include <cstdio>
#include <ctime>
#include <string>

#include "scanner_api/scanner_web_api.h"
#include "simulator/scanner_simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// What a caller would write with libcurl alone: a fresh handle per request, body into a string.
bool BareGet(const std::string& url) {
  CURL* c = curl_easy_init();
  std::string body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  return code == CURLE_OK && status == 200 && !body.empty();
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::stoi(argv[1]) : 1000;
  scanner_api::InitHttpOnce();

  sim::Scenario scenario;
  scenario.recordLimit = 64;
  sim::ScannerSimulator simulator(scenario);
  if (simulator.Start() <= 0) {
    std::fprintf(stderr, "cannot start the simulator\n");
    return 1;
  }
  int logEvents = 0;
  scanner_api::TrevalonScannerWebApi api(simulator.Address(), "Scan App",
                                         [&](const std::string&, const std::vector<std::string>&) { ++logEvents; });
  if (!api.BeginSession().success) {
    std::fprintf(stderr, "cannot open a session\n");
    return 1;
  }
  const std::string url = "http://" + simulator.Address() + "/api/session/status?SessionId=" + api.SessionID();

  // Warm both paths up, then alternate small batches so that load from other processes
  // falls on both alike; the medians of the batch times give the ratio.
  for (int i = 0; i < 20; ++i) {
    api.GetStatus();
    BareGet(url);
  }
  const int batch = 10;
  const int batches = std::max(1, total / batch);
  std::vector<double> restBatches, curlBatches;
  double restCpu = 0, curlCpu = 0;
  int restOk = 0, curlOk = 0;
  for (int b = 0; b < batches; ++b) {
    auto start = Clock::now();
    double cpu = ThreadCpuSeconds();
    for (int i = 0; i < batch; ++i) restOk += api.GetStatus().success ? 1 : 0;
    restCpu += ThreadCpuSeconds() - cpu;
    restBatches.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    cpu = ThreadCpuSeconds();
    for (int i = 0; i < batch; ++i) curlOk += BareGet(url) ? 1 : 0;
    curlCpu += ThreadCpuSeconds() - cpu;
    curlBatches.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  api.EndSession();

  const int sent = batches * batch;
  const double rest = std::accumulate(restBatches.begin(), restBatches.end(), 0.0);
  const double bare = std::accumulate(curlBatches.begin(), curlBatches.end(), 0.0);
  const double restMedian = Median(restBatches) / batch;
  const double bareMedian = Median(curlBatches) / batch;
  std::printf("status requests per path: %d in batches of %d (ok: request layer %d, bare libcurl %d)\n", sent, batch,
              restOk, curlOk);
  std::printf("request layer: total %.3f s, median %.1f us/request\n", rest, restMedian * 1e6);
  std::printf("bare libcurl:  total %.3f s, median %.1f us/request\n", bare, bareMedian * 1e6);
  std::printf("ratio request layer / bare libcurl: %.3f by medians, %.3f by totals (goal <= 1.15)\n",
              restMedian / bareMedian, rest / bare);
  // The caller's own CPU time does not include the simulator's threads nor waiting for them.
  std::printf("calling thread CPU: request layer %.1f us/request, bare libcurl %.1f us/request, ratio %.3f\n",
              restCpu * 1e6 / sent, curlCpu * 1e6 / sent, restCpu / curlCpu);
  return restOk == sent && curlOk == sent ? 0 : 1;
}
