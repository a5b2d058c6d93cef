#pragma once
// Capform's request layer: one HTTP request in, one RestResponse out, one log block per request.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_transport.h"
#include "json_text.h"
#include "ui_events.h"

namespace scanner_api {

inline constexpr long REQUEST_TIMEOUT = 7;  // seconds: connect limit and stall limit

// The connect limit of every request this process sends from now on: REQUEST_TIMEOUT unless a
// program chooses another (trevalon-scan's --connect-timeout). Zero or less: REQUEST_TIMEOUT.
void SetConnectLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds ConnectLimit();

struct RestResponse {
  long status = 0;
  bool success = false;
  std::string error;
  Json json = Json::object();
  HttpHeaders headers;
  std::string raw;
  std::string url;  // method word, a blank, the full URL
  std::string bodyFile;   // the complete file the body went into (then raw is empty); empty otherwise
  std::string fileError;  // the reply came but its body could not be written to the file: why
  int fileErrorCode = 0;  // ... and the errno of it (ENOSPC, EROFS ...)
  page_verdict::Framing framing = page_verdict::Framing::closed;  // as the transport saw the body end
};

// A successful reply's body streamed into a file rather than kept in memory.
struct BodyFileTarget {
  BodyFileChooser choose;     // called with the status and headers: the path, or "" for memory
  durable_files::FileSystemCalls calls;  // how that file is opened and written (tests fail them)
};

// Query parameters in order; an empty value writes the bare name.
using RestParams = std::vector<std::pair<std::string, std::string>>;

class RestRequest {
 public:
  RestRequest(const std::string& address, EventFunction sendEventFunction = nullptr);

  RestResponse Get(const std::string& path, const RestParams& params = {}, const std::optional<Json>& body = std::nullopt) const;
  RestResponse Post(const std::string& path, const RestParams& params = {}, const std::optional<Json>& body = std::nullopt) const;
  RestResponse Put(const std::string& path, const RestParams& params = {}, const std::optional<Json>& body = std::nullopt) const;
  RestResponse Delete(const std::string& path, const RestParams& params = {}, const std::optional<Json>& body = std::nullopt) const;

  // A GET whose body may go into a file; the log block is the same as for Get.
  RestResponse GetToFile(const std::string& path, const RestParams& params, const BodyFileTarget& target) const;

  RestResponse SendRequest(const std::string& method, const std::string& path, const RestParams& params,
                           const std::optional<Json>& body, const BodyFileTarget* target = nullptr) const;
  static RestResponse PackageResponse(const HttpReply& reply);
  static RestResponse PackageResponse(HttpReply&& reply);  // takes the body and headers over without a copy
  static std::string AddParams(const RestParams& params);
  static std::string FormatUrl(const std::string& path);
  void SendEvent(const std::string& event, const std::vector<std::string>& data) const;

  const std::string& BaseUrl() const { return BaseUrl_; }

 private:
  std::string BaseUrl_;
  EventFunction SendEventFunction_;
};

}  // namespace scanner_api
