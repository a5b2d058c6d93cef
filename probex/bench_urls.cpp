/*
 * Builds the command bench's URLs by plain concatenation; nothing is encoded or checked.
 */
#include "probex/bench_urls.h"

namespace probex {

std::string SessionBaseUrl(const std::string& scannerName, const std::string& dot, const std::string& domain) {
  return "http://" + scannerName + dot + domain + "/api/session";
}

std::string NoSessionStatusUrl(const std::string& scannerName, const std::string& dot, const std::string& domain) {
  return "http://" + scannerName + dot + domain + "/api/scanner/status";
}

std::string SessionUrl(const std::string& baseUrl, const std::string& path, const std::string& sessionId) {
  return baseUrl + path + "?SessionId=" + sessionId;
}

std::string ImageUrl(const std::string& baseUrl, long number, const std::string& sessionId) {
  // Image 3 with id "ab" gives base + "/image/3?SessionId=ab".
  return SessionUrl(baseUrl, "/image/" + std::to_string(number), sessionId);
}

std::string MetadataUrl(const std::string& baseUrl, long number, const std::string& sessionId) {
  return SessionUrl(baseUrl, "/metadata/" + std::to_string(number), sessionId);
}

}  // namespace probex
