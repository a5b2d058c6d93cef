#pragma once
// A bare libcurl client for the simulator's tests: sends exactly what it is given.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simtest {

struct HttpReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> Header(const std::string& name) const;  // any case
};

// `body` nullopt: none; POST, PUT, PATCH and DELETE without a body send Content-Length: 0.
HttpReply Http(const std::string& method, const std::string& url,
               const std::optional<std::string>& body = std::nullopt, long timeoutMs = 15000);

}  // namespace simtest
