#pragma once
// One operation per scanner request; keeps the session identifier and the user name.
#include <mutex>
#include <string>

#include "rest_request.h"

namespace scanner_api {

class TrevalonScannerWebApi {
 public:
  TrevalonScannerWebApi(const std::string& address, const std::string& userName,
                        EventFunction sendEventFunction = nullptr);

  RestResponse GetCapabilities();
  RestResponse GetMeters();
  RestResponse GetScannerInfo();
  RestResponse BeginSession();
  RestResponse EndSession();
  RestResponse StartScan();
  RestResponse StopScan();
  RestResponse GetStatus();
  RestResponse SetConfiguration(const Json& configuration);
  RestResponse GetImage(long imageNumber);
  RestResponse GetImageMetadata(long imageNumber);
  // The same requests with the body streamed into a file when `target` chooses one.
  RestResponse GetImage(long imageNumber, const BodyFileTarget& target);
  RestResponse GetImageMetadata(long imageNumber, const BodyFileTarget& target);
  RestResponse DeleteImage(long imageNumber);

  // Read and replaced as a whole, from any thread.
  std::string SessionID() const;
  // Takes up a session opened earlier (by this program before a crash, or left open on purpose),
  // so that its pages can be fetched and the session ended; "" forgets it.
  void AdoptSession(const std::string& sessionId) { SetSessionID(sessionId); }
  const std::string& UserName() const { return UserName_; }
  const RestRequest& Rest() const { return Rest_; }

 private:
  void SetSessionID(std::string id);

  RestRequest Rest_;
  std::string UserName_;
  mutable std::mutex sessionLock_;
  std::string SessionID_;
};

}  // namespace scanner_api
