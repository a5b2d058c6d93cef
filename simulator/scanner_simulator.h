#pragma once
// The scanner simulator: a web device with sessions, configuration checking, scans that
// produce pages over time, images, metadata, deletion, meters, status and log.
// Tests start it in-process on an ephemeral 127.0.0.1 port; scanner-sim wraps it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/page_content.h"

namespace sim {

using Json = nlohmann::ordered_json;

// A fault injected into one kind of request. Requests are named by operation:
// "GetScannerInfo", "GetCapabilities", "GetMeters", "GetScannerLog", "BeginSession",
// "GetSession", "SetConfiguration", "StartScan", "GetStatus", "GetImage",
// "GetImageMetadata", "DeleteImage", "StopScan", "EndSession".
struct Fault {
  std::string request;
  int call = 0;          // 1-based call number of that request; 0: every call
  int times = 1;         // how many calls from `call` on (with call 0: ignored)
  std::optional<long> imageNumber;  // image requests only: only this image
  // "http-error"  : reply `status` with an HTML page (body `body` if given)
  // "headers"     : normal reply plus extra headers (e.g. Status, X-Status)
  // "delay"       : wait `delayMs` before the normal reply
  // "stall"       : send the headers, then nothing for `delayMs`, then close
  // "drop"        : close the connection without any reply
  // "drop-mid-body": send the headers and half the body, then close
  // "not-json"    : 200 with body `body` (default "<html>OK</html>")
  // "no-content"  : 204 with an empty body
  // "json"        : 200 with `json` as the whole body (members missing, wrong types ...)
  // "status-member": the normal reply, carried out, with the member `member` of its "Status"
  //                 object sent in the form `form`: "text" (the number as text, 3 -> "3"),
  //                 "float" (3 -> 3.0), "null", "missing", "value" (`json` in its place) or
  //                 "offset" (the number plus `offset`, e.g. -1 for a count going down)
  // "cut-close"   : the normal reply with no Content-Length, its body framed by closing the
  //                 connection after `cutAt` bytes: a cut the client cannot see
  // "empty-image" : the normal 200 image reply (its Content-Type) with an empty body
  // "no-type"     : 200 with no Content-Type and `body` (default "<html>OK</html>")
  // "other-status": the request is carried out and its normal reply sent with `status` instead
  std::string kind;
  long status = 500;
  std::string body;
  Json json;
  std::vector<std::pair<std::string, std::string>> headers;
  int delayMs = 0;
  std::string member = "NumImagesScanned";  // "status-member" only
  std::string form = "text";                 // "status-member" only
  long long offset = 0;                      // "status-member" with form "offset"
  // "cut-close": body bytes sent before closing; a negative -N: all but the last N; none: half
  std::optional<long long> cutAt;
  std::optional<std::string> contentType;  // "not-json": the Content-Type sent (default text/html)
  std::string name;  // what the fault counts and the page ledger call it; the kind when empty
};

// Faults drawn at random: each request draws, at `rate`, one of `kinds`. The draws come from
// one generator seeded with `seed`, so the same seed and the same order of requests bring the
// same faults. A fault of the scenario's own list for the same call takes precedence.
struct RandomFaults {
  double rate = 0;                    // 0 to 1; 0: off
  uint64_t seed = 1;
  std::vector<Fault> kinds;           // their request, call, times and imageNumber are ignored
  std::vector<std::string> requests;  // the operations that may draw one; empty: all
};

// One page ever scanned, in any session; kept after its session has ended.
struct PageLedgerEntry {
  std::string sessionId;
  long number = 0;
  uint64_t size = 0;      // the bytes GetImage serves for it ...
  uint64_t digest = 0;    // ... and their ContentDigest
  int dpi = 0;            // the resolution it was scanned at
  int served = 0;         // GetImage requests the scanner answered with it (a fault may have cut the reply)
  bool deleted = false;   // a DeleteImage for it was answered 200 by the scanner (idem)
  bool discarded = false; // its session ended while it was still stored
  std::vector<std::string> faults;  // names of the faults injected into requests for this page
};

// One session ever opened; kept after it has ended.
struct SessionLedgerEntry {
  std::string id;
  std::string userName;
  bool open = true;
  long requests = 0;  // requests that named it while it was open, the EndSession that ended it included
  long scanned = 0;
  long stored = 0;    // pages still held (0 once ended: the scanner discards them)
  std::vector<std::string> faults;  // names of the faults injected into requests that named it
};

// 64-bit FNV-1a of a byte string; the page ledger's digest.
uint64_t ContentDigest(const std::string& bytes);

struct Scenario {
  int pages = 3;                         // pages each StartScan produces
  std::chrono::milliseconds interval{200};  // time per page
  std::string format = "jpeg";           // "jpeg", "tiff", "pdf" or "mixed" (the three in turn)
  PageContent content;                   // what the pages show
  size_t imageBytes = 0;                 // pad each image to at least this size (0: natural size)
  std::optional<std::string> imageContentType;  // override the image Content-Type; "" means none at all
  bool strictConfiguration = false;      // reject settings the capabilities do not list
  std::optional<std::pair<int, int>> errorAfterPages;  // (k, errorNum): "Error" after k pages
  bool startLeavesInSession = false;     // StartScan answers 200 but no scan starts
  std::chrono::milliseconds scanAfterStop{0};  // after StopScan a running scan goes on this long
  bool ignoreStopScan = false;           // StopScan is answered (200, the status) but changes nothing
  std::map<long, int> imageFailures;     // image number -> how many GetImage calls fail (500)
  std::vector<long> deleteFailures;      // image numbers whose DeleteImage fails (500)
  std::vector<Fault> faults;
  RandomFaults randomFaults;
  Json capabilities;                     // null: the bundled capabilities document
  size_t recordLimit = 0;                // keep only the newest N request records (0: all)

  static Scenario FromJson(const Json& j);   // the scenario file format (see --help)
};

struct RecordedRequest {
  std::string method;
  std::string path;    // raw, as received
  std::string query;   // raw, without "?"; "" when none
  std::string target;  // raw request target
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string operation;  // the operation name it was served as ("" when unknown)
  std::chrono::steady_clock::time_point received;
};

// Called after each request is answered: the record and the status sent (0: no reply).
using RequestListener = std::function<void(const RecordedRequest&, int status)>;

class ScannerSimulator {
 public:
  explicit ScannerSimulator(Scenario scenario = {});
  ~ScannerSimulator();  // stops the server

  // Listens on 127.0.0.1; port 0 picks a free port. Returns the port, or -1.
  int Start(int port = 0);
  void Stop();
  int Port() const;
  std::string Address() const;  // "127.0.0.1:PORT"

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsFor(const std::string& operation) const;
  void ClearRequests();

  // Inspection for tests.
  bool SessionOpen() const;                    // any session open
  int OpenSessionCount() const;
  std::vector<long> StoredImageNumbers() const;   // images still held, current session(s)
  std::string ImageBytes(long imageNumber) const; // what GetImage serves(d) for that number in the last session
  std::string MetadataText(long imageNumber) const;  // the metadata body of that image, last session ("" if none)
  Json LastConfiguration() const;              // last accepted "Configuration" map
  long ScannedPageTotal() const;               // pages scanned since start, all sessions
  std::chrono::milliseconds ScanTime() const;  // total time spent producing pages

  // Accounting, all sessions since start.
  std::vector<PageLedgerEntry> PageLedger() const;        // in the order the pages were scanned
  std::vector<SessionLedgerEntry> SessionLedger() const;  // in the order the sessions opened
  // Faults injected so far (the scenario's own and random ones): operation -> fault name -> count.
  std::map<std::string, std::map<std::string, long>> FaultCounts() const;
  static Json BundledCapabilities();

  // Set before Start(); runs on the server's worker threads.
  void SetRequestListener(RequestListener listener);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
