#pragma once
// The URLs the command bench shows and sends, built from the scanner name, dot and domain.
#include <string>

namespace probex {

// "http://" + name + dot + domain + "/api/session"
std::string SessionBaseUrl(const std::string& scannerName, const std::string& dot, const std::string& domain);
// "http://" + name + dot + domain + "/api/scanner/status"
std::string NoSessionStatusUrl(const std::string& scannerName, const std::string& dot, const std::string& domain);
// baseUrl + path + "?SessionId=" + id; the identifier goes in unchanged.
std::string SessionUrl(const std::string& baseUrl, const std::string& path, const std::string& sessionId);
// baseUrl + "/image/" + n (or "/metadata/") + "?SessionId=" + id
std::string ImageUrl(const std::string& baseUrl, long number, const std::string& sessionId);
std::string MetadataUrl(const std::string& baseUrl, long number, const std::string& sessionId);

}  // namespace probex
