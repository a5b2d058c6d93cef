#pragma once
// One request a job sent, as its observers see it: which request, for which page, how many
// tries it took and how the last one was answered. The command line judges a job from these,
// never from the log text.
#include <string>

namespace scan_engine {

struct SentRequest {
  std::string request;        // "BeginSession", "SetConfiguration", "StartScan", "GetStatus", "GetImage",
                              // "GetImageMetadata", "DeleteImage", "StopScan", "EndSession"
  long long imageNumber = 0;  // image, metadata and delete requests; 0 for the others
  int tries = 1;              // 2 when the retry rule sent it once more
  long status = 0;            // the last try's HTTP status; 0: no reply
  bool usable = true;         // the answer held what was asked for (a status the job could read, a page)
};

}  // namespace scan_engine
