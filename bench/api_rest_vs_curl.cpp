// The request layer against a bare libcurl loop: the same status requests to the simulator.
// Prints both times and their ratio (goal: at most 1.15).
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::stoi(argv[1]) : 1000;
  const int rounds = 10;  // alternate the two loops so that drift hits both alike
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

  Clock::duration restTime{}, curlTime{};
  int restOk = 0, curlOk = 0;
  for (int round = 0; round < rounds; ++round) {
    const int n = total / rounds;
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) restOk += api.GetStatus().success ? 1 : 0;
    restTime += Clock::now() - start;
    start = Clock::now();
    for (int i = 0; i < n; ++i) curlOk += BareGet(url) ? 1 : 0;
    curlTime += Clock::now() - start;
  }
  api.EndSession();

  const double rest = std::chrono::duration<double>(restTime).count();
  const double bare = std::chrono::duration<double>(curlTime).count();
  std::printf("status requests per loop: %d (ok: request layer %d, bare libcurl %d)\n", total, restOk, curlOk);
  std::printf("request layer: %.3f s (%.1f us/request)\n", rest, rest * 1e6 / total);
  std::printf("bare libcurl:  %.3f s (%.1f us/request)\n", bare, bare * 1e6 / total);
  std::printf("ratio request layer / bare libcurl: %.3f (goal <= 1.15)\n", rest / bare);
  return restOk == total && curlOk == total ? 0 : 1;
}
