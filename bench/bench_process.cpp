#include "bench/bench_process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "scanner_api/http_transport.h"

namespace bench {

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
  }
  return -1;
}

double LoadAverage() {
  double one = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool SimulatorAnswers(const std::string& address) {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = "http://" + address + "/api/scanner/status";
  request.timeouts = {1, 1};
  return scanner_api::SendHttp(request).status == 200;
}

}  // namespace bench
