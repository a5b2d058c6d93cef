/*
 * Sends one HTTP request with libcurl and collects the transport result, status, headers and body
 * into an HttpReply. A header callback records only the headers of the last response received, and
 * header lookup ignores case. Transport failures come back in the code member rather than being
 * thrown, and status is 0 when nothing arrived.
 */
#include "tests/simulator/http_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace simtest {

namespace {

std::string Lower(std::string s) {
  // Goes through unsigned char so that bytes above 127 are valid arguments to tolower.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Returning the full count tells libcurl the chunk was consumed; anything less would abort the
// transfer.
size_t OnBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* out) {
  auto* reply = static_cast<HttpReply*>(out);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A new status line starts another response, such as after a redirect or 100 Continue, so
  // headers from earlier ones are dropped.
  if (line.rfind("HTTP/", 0) == 0) reply->headers.clear();
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    // Any spaces after the colon are skipped, so "X-Status:  Busy" is stored as "Busy"; lines with
    // no colon, including the blank final line, are ignored.
    size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    reply->headers.emplace_back(line.substr(0, colon), line.substr(start));
  }
  return size * count;
}

}  // namespace

// Returns the first header whose name matches in any case.
std::optional<std::string> HttpReply::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (Lower(n) == Lower(name)) return v;
  return std::nullopt;
}

HttpReply Http(const std::string& method, const std::string& url, const std::optional<std::string>& body,
               long timeoutMs) {
  // Http is called from several threads at once in the tests, so global init runs exactly once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpReply reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  // Empty values remove libcurl's own Content-Type and Expect headers, so no type is added and
  // there is no 100-continue wait.
  headers = curl_slist_append(headers, "Content-Type:");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The path is sent as written, with no dot-segment cleanup; NOSIGNAL keeps timeouts usable from
  // worker threads.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  if (method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (body || method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH") {
    const std::string& text = body ? *body : std::string();
    // The size is set even for an empty body, which gives Content-Length: 0.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, text.c_str());
    // Setting post fields switches libcurl to POST, so other methods are set again afterwards.
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  reply.code = curl_easy_perform(curl);
  // Left at 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace simtest
