/*
 * Sends one HTTP request to the scanner and turns it into a RestResponse. SendRequest joins the
 * base URL, the trimmed path and the query text, and it serializes the body only when the body has
 * content. It then calls SendHttp with the shared connect limit, packages any reply, and always
 * passes one log block to the event callback. The connect limit lives in a process-wide atomic
 * that SetConnectLimit writes and every request reads. Exceptions from the callback are caught, so
 * logging never throws out of a request.
 */
#include "scanner_api/rest_request.h"

#include <atomic>

#include "scanner_api/protocol.h"

namespace scanner_api {
namespace {

const std::string kLogRule(114, '-');
const char* const kNoReplyText = "Exception caught! Error occurred";

// A body counts only when it holds something: null, {}, [], "", 0 and false send none.
bool HasContent(const Json& body) {
  switch (body.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::object:
    case Json::value_t::array:
      return !body.empty();
    case Json::value_t::string:
      return !body.get_ref<const std::string&>().empty();
    case Json::value_t::boolean:
      return body.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return body.get<long long>() != 0;
    case Json::value_t::number_float:
      return body.get<double>() != 0.0;
    // Any other kind of value, such as binary, counts as content.
    default:
      return true;
  }
}

// Milliseconds; 0: REQUEST_TIMEOUT. Read by every request, from any thread.
std::atomic<long> gConnectLimitMs{0};

}  // namespace

void SetConnectLimit(std::chrono::milliseconds limit) {
  // A zero or negative limit stores 0, which ConnectLimit reads as 7000 ms (REQUEST_TIMEOUT of 7
  // seconds).
  gConnectLimitMs = limit.count() > 0 ? static_cast<long>(limit.count()) : 0;
}

std::chrono::milliseconds ConnectLimit() {
  const long ms = gConnectLimitMs.load();
  return ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(REQUEST_TIMEOUT * 1000);
}

RestRequest::RestRequest(const std::string& address, EventFunction sendEventFunction)
    : BaseUrl_("http://" + address), SendEventFunction_(std::move(sendEventFunction)) {}

RestResponse RestRequest::Get(const std::string& path, const RestParams& params, const std::optional<Json>& body) const {
  return SendRequest("GET", path, params, body);
}

RestResponse RestRequest::Post(const std::string& path, const RestParams& params, const std::optional<Json>& body) const {
  return SendRequest("POST", path, params, body);
}

RestResponse RestRequest::Put(const std::string& path, const RestParams& params, const std::optional<Json>& body) const {
  return SendRequest("PUT", path, params, body);
}

RestResponse RestRequest::Delete(const std::string& path, const RestParams& params, const std::optional<Json>& body) const {
  return SendRequest("DELETE", path, params, body);
}

RestResponse RestRequest::GetToFile(const std::string& path, const RestParams& params,
                                    const BodyFileTarget& target) const {
  return SendRequest("GET", path, params, std::nullopt, &target);
}

RestResponse RestRequest::SendRequest(const std::string& method, const std::string& path, const RestParams& params,
                                      const std::optional<Json>& body, const BodyFileTarget* target) const {
  RestResponse response;
  std::string result;
  const std::string fullUrl = BaseUrl_ + "/" + FormatUrl(path) + AddParams(params);

  std::optional<std::string> bodyText;
  if (body && HasContent(*body)) bodyText = WriteJson(*body);

  HttpRequest request;
  request.method = method;
  request.url = fullUrl;
  request.body = bodyText;
  // The connect part is read from ConnectLimit in milliseconds at send time, so a later
  // SetConnectLimit affects only later requests.
  request.timeouts = HttpTimeouts{static_cast<long>(ConnectLimit().count()), REQUEST_TIMEOUT};
  if (target) {
    request.bodyFile = target->choose;
    request.bodyFileCalls = target->calls;
  }
  HttpReply reply = SendHttp(request);
  // Without a reply, the response keeps its defaults: status 0, success false and an empty json
  // object. The log then shows "Response (0):" and the fixed no-reply text.
  if (reply.received) {
    response = PackageResponse(std::move(reply));
    // Only a non-2xx reply puts its error text into the log.
    if (!response.success) {
      result += response.error;
      result += '\n';
    }
    result += WriteJson(response.json);
  } else {
    result = kNoReplyText;
  }
  response.url = method + " " + fullUrl;

  std::string block;
  // The 4 covers "None" and the 64 covers the fixed labels and status digits; the reserve only
  // avoids regrowth.
  block.reserve(kLogRule.size() * 2 + fullUrl.size() + result.size() + (bodyText ? bodyText->size() : 4) + 64);
  block += kLogRule + "\n";
  block += method + " " + fullUrl + "\n";
  block += "\n";
  block += "Body:\n";
  block += (bodyText ? *bodyText : std::string("None")) + "\n";
  block += "\n";
  block += "Response (" + std::to_string(response.status) + "):\n";
  block += result + "\n";
  block += kLogRule + "\n";
  block += "\n\n";
  SendEvent(EVENT_UPDATE_LOG, {block});
  return response;
}

RestResponse RestRequest::PackageResponse(const HttpReply& reply) { return PackageResponse(HttpReply(reply)); }

RestResponse RestRequest::PackageResponse(HttpReply&& reply) {
  RestResponse response;
  response.status = reply.status;
  response.headers = std::move(reply.headers);
  response.raw = std::move(reply.body);
  response.bodyFile = std::move(reply.bodyFilePath);
  response.fileError = std::move(reply.fileError);
  response.fileErrorCode = reply.fileErrorCode;
  response.framing = reply.framing;
  response.success = IsCapformSuccess(reply.status);
  // Only a 2xx body is parsed. If parsing fails, json is left as an empty object and error is set,
  // while success stays true.
  if (response.success) {
    if (!TryParseJson(response.raw, response.json)) {
      response.json = Json::object();
      response.error = "Failed to read response data";
    }
  } else {
    // The bytes are kept as they came; the scanner writes UTF-8.
    response.error = response.raw;
  }
  return response;
}

std::string RestRequest::AddParams(const RestParams& params) {
  std::string text;
  for (const auto& [name, value] : params) {
    if (!text.empty()) text += '&';
    text += name;
    if (!value.empty()) {
      text += '=';
      text += value;
    }
  }
  // {("a","1"),("flag","")} gives "?a=1&flag", and no parameters give an empty string with no '?'.
  if (!text.empty()) text.insert(text.begin(), '?');
  return text;
}

std::string RestRequest::FormatUrl(const std::string& path) {
  const char* blanks = " \t\n\r\v\f";
  const size_t first = path.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // Blanks are trimmed first, then slashes at both ends, so " /scan/status/ " becomes
  // "scan/status". A path of only blanks or slashes becomes empty, which leaves the URL ending in
  // a single '/'.
  std::string trimmed = path.substr(first, path.find_last_not_of(blanks) - first + 1);
  const size_t from = trimmed.find_first_not_of('/');
  if (from == std::string::npos) return {};
  return trimmed.substr(from, trimmed.find_last_not_of('/') - from + 1);
}

void RestRequest::SendEvent(const std::string& event, const std::vector<std::string>& data) const {
  // With no callback, the log block is dropped.
  if (!SendEventFunction_) return;
  try {
    SendEventFunction_(event, data);
  } catch (...) {
    // Failures never leave the request layer, a receiver's included.
  }
}

}  // namespace scanner_api
