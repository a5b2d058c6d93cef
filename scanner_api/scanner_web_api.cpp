/*
 * Maps each scanner operation onto one request of the REST client: a fixed path or a numbered
 * image path, a method, and for session requests the session identifier as a "SessionId"
 * parameter. BeginSession stores the identifier from a successful reply, and EndSession clears it
 * after a successful end. Every other session request reads the identifier as it stands at the
 * moment of the call, so it sends whatever was last stored or adopted. The identifier sits behind
 * a mutex and is copied out, so any thread may make these calls.
 */
#include "scanner_api/scanner_web_api.h"

namespace scanner_api {
namespace {

// ImagePath("image", 7) gives "api/session/image/7"; the image, metadata and delete requests all
// use this numbering.
std::string ImagePath(const char* kind, long imageNumber) {
  return std::string("api/session/") + kind + "/" + std::to_string(imageNumber);
}

// The identifier from a BeginSession reply; a member that is not text is taken as its JSON text.
std::string SessionIdFrom(const Json& reply) {
  // A reply that is not an object, lacks the member or holds null yields "", and BeginSession then
  // stores that empty identifier.
  if (!reply.is_object()) return {};
  const auto it = reply.find("SessionId");
  if (it == reply.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return WriteJson(*it);
}

}  // namespace

TrevalonScannerWebApi::TrevalonScannerWebApi(const std::string& address, const std::string& userName,
                                             EventFunction sendEventFunction)
    : Rest_(address, std::move(sendEventFunction)), UserName_(userName) {}

RestResponse TrevalonScannerWebApi::GetCapabilities() { return Rest_.Get("api/scanner/capabilities", {{"v2", ""}}); }

RestResponse TrevalonScannerWebApi::GetMeters() { return Rest_.Get("api/session/meters"); }

RestResponse TrevalonScannerWebApi::GetScannerInfo() { return Rest_.Get("api/scanner/status"); }

RestResponse TrevalonScannerWebApi::BeginSession() {
  Json body = Json::object();
  body["OcpUserName"] = UserName_;
  RestResponse response = Rest_.Post("api/session", {}, body);
  // Only a successful reply replaces the identifier; a failed BeginSession leaves any earlier or
  // adopted one in place.
  if (response.success) SetSessionID(SessionIdFrom(response.json));
  return response;
}

RestResponse TrevalonScannerWebApi::EndSession() {
  RestResponse response = Rest_.Delete("api/session", {{"SessionId", SessionID()}});
  // The identifier is cleared only after the scanner accepted the end, so a failed EndSession can
  // be retried with the same identifier.
  if (response.success) SetSessionID({});
  return response;
}

RestResponse TrevalonScannerWebApi::StartScan() {
  return Rest_.Post("api/session/StartScan", {{"SessionId", SessionID()}});
}

RestResponse TrevalonScannerWebApi::StopScan() { return Rest_.Post("api/session/StopScan", {{"SessionId", SessionID()}}); }

RestResponse TrevalonScannerWebApi::GetStatus() { return Rest_.Get("api/session/status", {{"SessionId", SessionID()}}); }

RestResponse TrevalonScannerWebApi::SetConfiguration(const Json& configuration) {
  return Rest_.Put("api/session", {{"SessionId", SessionID()}}, configuration);
}

RestResponse TrevalonScannerWebApi::GetImage(long imageNumber) {
  return Rest_.Get(ImagePath("image", imageNumber), {{"SessionId", SessionID()}});
}

RestResponse TrevalonScannerWebApi::GetImageMetadata(long imageNumber) {
  return Rest_.Get(ImagePath("metadata", imageNumber), {{"SessionId", SessionID()}});
}

RestResponse TrevalonScannerWebApi::GetImage(long imageNumber, const BodyFileTarget& target) {
  return Rest_.GetToFile(ImagePath("image", imageNumber), {{"SessionId", SessionID()}}, target);
}

RestResponse TrevalonScannerWebApi::GetImageMetadata(long imageNumber, const BodyFileTarget& target) {
  return Rest_.GetToFile(ImagePath("metadata", imageNumber), {{"SessionId", SessionID()}}, target);
}

RestResponse TrevalonScannerWebApi::DeleteImage(long imageNumber) {
  return Rest_.Delete(ImagePath("image", imageNumber), {{"SessionId", SessionID()}});
}

std::string TrevalonScannerWebApi::SessionID() const {
  std::lock_guard<std::mutex> lock(sessionLock_);
  return SessionID_;
}

void TrevalonScannerWebApi::SetSessionID(std::string id) {
  std::lock_guard<std::mutex> lock(sessionLock_);
  SessionID_ = std::move(id);
}

}  // namespace scanner_api
