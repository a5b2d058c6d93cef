// The HTTP face of the simulated scanner: routing, the request record, scenario faults,
// and writing replies (streamed for images, raw where the library cannot help).
#include "simulator/scanner_simulator.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "simulator/api_routes.h"
#include "simulator/fault_plan.h"
#include "simulator/html_page.h"
#include "simulator/raw_connection.h"
#include "simulator/reply.h"
#include "simulator/scanner_device.h"

namespace sim {

namespace bundled {
// The capabilities document built into the program as raw bytes and their length;
// BundledCapabilities parses it.
extern const unsigned char kCapabilitiesJson[];
extern const std::size_t kCapabilitiesJsonSize;
}  // namespace bundled

namespace {

// A stall fault keeps its worker busy for the whole pause.
constexpr size_t kWorkerThreads = 32;  // image downloads and status polls overlap
// Image and raw bodies go out in pieces of at most this size, so a 150 KiB body is sent as 64, 64
// and 22 KiB.
constexpr size_t kChunk = 64 * 1024;
// Handed to set_payload_max_length, so the library refuses a larger request body before Handle
// runs.
constexpr size_t kMaxRequestBody = 16 * 1024 * 1024;

// A scanner whose firmware writes one status member in the wrong form; a reply without a
// "Status" object is left as it is.
void BendStatusMember(Reply& reply, const Fault& fault) {
  // With exceptions off, text that is not JSON parses to a discarded value, which is not an
  // object, so such replies are left unchanged.
  Json document = Json::parse(reply.body, nullptr, false);
  if (!document.is_object() || !document.contains("Status") || !document["Status"].is_object()) return;
  Json& status = document["Status"];
  // operator[] inserts null for an absent member, so "text" makes it the string "null", "value"
  // adds it, and "float" or "offset" leave it null.
  Json& member = status[fault.member];
  if (fault.form == "text") {
    // For example 42 becomes the string "42"; a string stays as it is.
    member = member.is_string() ? member : Json(member.dump());
  } else if (fault.form == "float") {
    // An integer 3 becomes the double 3.0, which dumps with a decimal point.
    if (member.is_number()) member = member.get<double>();
  } else if (fault.form == "null") {
    member = nullptr;
  } else if (fault.form == "missing") {
    status.erase(fault.member);
  } else if (fault.form == "value") {
    member = fault.json;
  } else if (fault.form == "offset") {
    // For example 5 with offset -1 becomes 4; floats and non-numbers are left alone.
    if (member.is_number_integer()) member = member.get<long long>() + fault.offset;
  }
  reply.body = document.dump();
}

}  // namespace

// The constructor hands device and faults the member scenario, not s, which works only because
// scenario is declared before them; the server's handler holds a raw pointer to this object.
struct ScannerSimulator::Impl {
  explicit Impl(Scenario s)
      : scenario(std::move(s)), device(scenario), faults(scenario.faults, scenario.randomFaults) {}

  void Handle(const httplib::Request& req, httplib::Response& res);
  void Record(const RecordedRequest& record);
  // Waits up to `ms`; false when the simulator is stopping.
  bool Pause(int ms);
  bool Stopping() const { return stopping.load(); }
  // Sends `reply`, bent by `fault` when one applies; returns the status sent (0: none).
  int Write(const httplib::Request& req, httplib::Response& res, const Reply& reply, const Fault* fault);
  // Sends the head with `contentLength` (none: the close frames the body) and `bodyBytes` of
  // the body, then closes.
  int WriteRaw(const httplib::Request& req, const Reply& reply, uint64_t bodyBytes, int stallMs,
               std::optional<uint64_t> contentLength);

  const Scenario scenario;
  ScannerDevice device;
  FaultPlan faults;

  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  int port = -1;

  // Guards records only; Handle releases it before calling the device.
  mutable std::mutex recordMutex;
  std::deque<RecordedRequest> records;
  RequestListener onRequest;

  std::mutex stopMutex;
  std::condition_variable stopSignal;
  // Read without a lock by streaming loops; Stop sets it under stopMutex so a Pause waiter cannot
  // miss the notification.
  std::atomic<bool> stopping{false};
};

bool ScannerSimulator::Impl::Pause(int ms) {
  std::unique_lock<std::mutex> lock(stopMutex);
  // The predicate makes wait_for return true once stopping is set, so Pause gives false on stop
  // and true after the full wait.
  return !stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void ScannerSimulator::Impl::Record(const RecordedRequest& record) {
  std::lock_guard<std::mutex> lock(recordMutex);
  records.push_back(record);
  // With a limit of 3, a fourth record pushes out the oldest; with 0 nothing is trimmed.
  if (scenario.recordLimit > 0)
    while (records.size() > scenario.recordLimit) records.pop_front();
}

void ScannerSimulator::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.received = std::chrono::steady_clock::now();
  record.method = req.method;
  record.target = req.target;
  const size_t question = req.target.find('?');
  record.path = req.target.substr(0, question);
  // "/scan?id=7" gives path "/scan" and query "id=7"; without '?' find returns npos and the path
  // is the whole target.
  record.query = question == std::string::npos ? "" : req.target.substr(question + 1);
  for (const auto& [name, value] : req.headers) record.headers.emplace_back(name, value);
  record.body = req.body;

  const Route route = ResolveRoute(req.method, record.path);
  record.operation = route.operation;
  // Recorded before any reply is built, so dropped or stalled requests still appear in Requests;
  // the listener runs only after Write.
  Record(record);

  int sent = 0;
  // An empty operation means routing refused the request; no fault is drawn, and Allow is added
  // when the route supplies one.
  if (route.operation.empty()) {
    Reply reply = ErrorReply(route.errorStatus, route.errorMessage);
    if (!route.allow.empty()) reply.headers.emplace_back("Allow", route.allow);
    sent = Write(req, res, reply, nullptr);
  } else {
    // The fault is reported to the device with the query and image number so its ledgers can tie
    // it to the session and page it touched.
    const std::optional<Fault> fault = faults.Next(route.operation, route.imageNumber);
    if (fault) device.NoteFault(record.query, route.imageNumber, FaultPlan::NameOf(*fault));
    Reply reply;
    bool carriedOut = true;  // faults that answer in the device's stead leave its state alone
    if (fault) {
      const std::string& kind = fault->kind;
      if (kind == "http-error") {
        reply = ErrorReply(static_cast<int>(fault->status), ReasonPhrase(static_cast<int>(fault->status)));
        if (!fault->body.empty()) reply.body = fault->body;
        carriedOut = false;
      } else if (kind == "not-json") {
        reply.contentType = fault->contentType.value_or("text/html");
        reply.body = fault->body.empty() ? "<html>OK</html>" : fault->body;
        carriedOut = false;
      } else if (kind == "no-type") {
        reply.contentType.reset();
        reply.body = fault->body.empty() ? "<html>OK</html>" : fault->body;
        carriedOut = false;
      } else if (kind == "no-content") {
        reply.status = 204;
        reply.contentType.reset();
        carriedOut = false;
      } else if (kind == "json") {
        reply.body = fault->json.dump();
        carriedOut = false;
      } else if (kind == "drop") {
        carriedOut = false;
      } else if (kind == "delay") {
        // The device still answers after the pause, even when Pause ends early because of a stop.
        Pause(fault->delayMs);
      }
    }
    // Skipped for faults that answer in its place, so sessions, scans and pages stay as they were.
    if (carriedOut) reply = device.Serve(route.operation, route.imageNumber, record.query, req.body);
    // These two alter the device's real reply rather than replacing it.
    if (fault && fault->kind == "status-member") BendStatusMember(reply, *fault);
    if (fault && fault->kind == "other-status") reply.status = static_cast<int>(fault->status);
    // Extra fault headers are added to whatever reply was built, fault replies included.
    if (fault)
      for (const auto& header : fault->headers) reply.headers.push_back(header);
    // Write applies the faults that act on the connection itself.
    sent = Write(req, res, reply, fault ? &*fault : nullptr);
  }
  if (onRequest) onRequest(record, sent);
}

int ScannerSimulator::Impl::Write(const httplib::Request& req, httplib::Response& res, const Reply& reply,
                                  const Fault* fault) {
  const std::string kind = fault ? fault->kind : "";
  // Closes the socket without writing a byte, so the client sees the connection end with no reply.
  if (kind == "drop") {
    RawConnection raw = RawConnection::Find(req.local_port, req.remote_port);
    raw.Close();
    return 0;
  }
  // Head and full Content-Length go out, no body, then a wait of delayMs before closing.
  if (kind == "stall") return WriteRaw(req, reply, 0, fault->delayMs, reply.BodySize());
  // For a 1000-byte body the head announces 1000 and only 500 are sent.
  if (kind == "drop-mid-body") return WriteRaw(req, reply, reply.BodySize() / 2, 0, reply.BodySize());
  if (kind == "cut-close") {
    const uint64_t size = reply.BodySize();
    uint64_t cut = size / 2;
    // A non-negative cutAt counts from the start and a negative one from the end: with 1000 bytes,
    // 300 sends 300, -100 sends 900 and -2000 sends 0; no Content-Length is given, so the close
    // marks the end.
    if (fault->cutAt && *fault->cutAt >= 0) cut = std::min<uint64_t>(static_cast<uint64_t>(*fault->cutAt), size);
    if (fault->cutAt && *fault->cutAt < 0) cut = size - std::min<uint64_t>(static_cast<uint64_t>(-*fault->cutAt), size);
    return WriteRaw(req, reply, cut, 0, std::nullopt);
  }
  // Only an image the scanner would have sent is emptied; its error pages go out as they are.
  if (kind == "empty-image" && reply.status == 200 && reply.image) return WriteRaw(req, reply, 0, 0, 0);
  // The library's set_content needs a content type, so a typed-less body is written raw; HEAD gets
  // the length but no body.
  if (!reply.contentType && reply.BodySize() > 0)
    return WriteRaw(req, reply, req.method == "HEAD" ? 0 : reply.BodySize(), 0, reply.BodySize());

  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.headers.emplace(name, value);
  // The image is streamed through a content provider with its known size, so it is never copied
  // whole into the response.
  if (reply.image) {
    auto image = reply.image;
    res.set_content_provider(
        image->Size(), reply.contentType.value_or(""),
        [this, image](size_t offset, size_t length, httplib::DataSink& sink) {
          // Returning false aborts the transfer once Stop has begun.
          if (Stopping()) return false;
          std::string chunk(std::min(length, kChunk), '\0');
          image->Read(offset, chunk.size(), chunk.data());
          return sink.write(chunk.data(), chunk.size());
        });
  } else if (reply.contentType) {
    res.set_content(reply.body, *reply.contentType);
  }
  // The status set on the response is reported, whether or not the client received it.
  return reply.status;
}

int ScannerSimulator::Impl::WriteRaw(const httplib::Request& req, const Reply& reply, uint64_t bodyBytes,
                                     int stallMs, std::optional<uint64_t> contentLength) {
  // The socket is found by its local and remote port pair.
  RawConnection raw = RawConnection::Find(req.local_port, req.remote_port);
  if (!raw.Valid()) {
    std::fprintf(stderr, "scanner-sim: connection of %s %s not found\n", req.method.c_str(), req.target.c_str());
    return 0;
  }
  bool ok = raw.Send(RawReplyHead(reply.status, reply.contentType, contentLength, reply.headers));
  std::string chunk;
  // Sending stops at the first failed write or once stopping is set; bytes come from the image or
  // from the body string.
  for (uint64_t offset = 0; ok && offset < bodyBytes && !Stopping(); offset += chunk.size()) {
    chunk.assign(std::min<uint64_t>(kChunk, bodyBytes - offset), '\0');
    if (reply.image) reply.image->Read(offset, chunk.size(), chunk.data());
    else chunk.assign(reply.body, offset, chunk.size());
    ok = raw.Send(chunk);
  }
  // The stall happens only if everything before it was sent.
  if (ok && stallMs > 0) Pause(stallMs);
  // Closing on every path keeps the client from reusing a connection whose framing was broken on
  // purpose.
  raw.Close();
  return reply.status;
}

ScannerSimulator::ScannerSimulator(Scenario scenario) : impl_(std::make_unique<Impl>(std::move(scenario))) {}

ScannerSimulator::~ScannerSimulator() { Stop(); }

int ScannerSimulator::Start(int port) {
  // A second Start keeps the running server and returns its port.
  if (impl_->server) return impl_->port;
  impl_->stopping = false;
  auto server = std::make_unique<httplib::Server>();
  server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Idle keep-alive connections are dropped after one second, freeing their workers.
  server->set_keep_alive_timeout(1);
  server->set_tcp_nodelay(true);
  server->set_payload_max_length(kMaxRequestBody);
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
  // A request with neither Content-Length nor Transfer-Encoding has no body (curl -X POST
  // sends such); the library would wait for one until the connection closes.
  server->set_pre_routing_handler([handler](const httplib::Request& req, httplib::Response& res) {
    // Requests that announce a body go through the normal routes; the rest are answered here with
    // an empty body.
    if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    handler(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Patch(".*", handler);
  server->Options(".*", handler);

  int bound = -1;
  if (port == 0) {
    bound = server->bind_to_any_port("127.0.0.1");
  } else if (server->bind_to_port("127.0.0.1", port)) {
    bound = port;
  }
  // bind_to_any_port gives -1 on failure, so values of 0 or less mean nothing was bound.
  if (bound <= 0) return -1;

  httplib::Server* raw = server.get();
  impl_->server = std::move(server);
  impl_->port = bound;
  // The thread borrows the server; Impl owns it until Stop has joined the thread.
  impl_->listener = std::thread([raw] { raw->listen_after_bind(); });
  // stop() only works on a running server; wait until the accept loop is up.
  for (int i = 0; i < 5000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void ScannerSimulator::Stop() {
  if (!impl_ || !impl_->server) return;
  {
    std::lock_guard<std::mutex> lock(impl_->stopMutex);
    impl_->stopping = true;
  }
  impl_->stopSignal.notify_all();
  // stop ends the accept loop; the join comes before the reset, so the thread never touches a
  // freed server, and a later Start can bind again.
  impl_->server->stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  impl_->server.reset();
  impl_->port = -1;
}

int ScannerSimulator::Port() const { return impl_->port; }

std::string ScannerSimulator::Address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> ScannerSimulator::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->recordMutex);
  // The copy is made under the lock, so callers get a consistent snapshot.
  return {impl_->records.begin(), impl_->records.end()};
}

std::vector<RecordedRequest> ScannerSimulator::RequestsFor(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(impl_->recordMutex);
  std::vector<RecordedRequest> matching;
  for (const auto& r : impl_->records)
    if (r.operation == operation) matching.push_back(r);
  return matching;
}

void ScannerSimulator::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->recordMutex);
  impl_->records.clear();
}

// Handle reads onRequest without a lock, so the listener is set before Start, as scanner-sim does.
void ScannerSimulator::SetRequestListener(RequestListener listener) { impl_->onRequest = std::move(listener); }

bool ScannerSimulator::SessionOpen() const { return impl_->device.SessionOpen(); }
int ScannerSimulator::OpenSessionCount() const { return impl_->device.OpenSessionCount(); }
std::vector<long> ScannerSimulator::StoredImageNumbers() const { return impl_->device.StoredImageNumbers(); }
std::string ScannerSimulator::ImageBytes(long imageNumber) const { return impl_->device.ImageBytes(imageNumber); }
std::string ScannerSimulator::MetadataText(long imageNumber) const { return impl_->device.MetadataText(imageNumber); }
Json ScannerSimulator::LastConfiguration() const { return impl_->device.LastConfiguration(); }
long ScannerSimulator::ScannedPageTotal() const { return impl_->device.ScannedPageTotal(); }
std::chrono::milliseconds ScannerSimulator::ScanTime() const { return impl_->device.ScanTime(); }
std::vector<PageLedgerEntry> ScannerSimulator::PageLedger() const { return impl_->device.PageLedger(); }
std::vector<SessionLedgerEntry> ScannerSimulator::SessionLedger() const { return impl_->device.SessionLedger(); }
std::map<std::string, std::map<std::string, long>> ScannerSimulator::FaultCounts() const {
  return impl_->faults.Counts();
}

Json ScannerSimulator::BundledCapabilities() {
  // The function-local static is parsed on the first call only; each call returns a copy.
  static const Json document = Json::parse(reinterpret_cast<const char*>(bundled::kCapabilitiesJson),
                                           reinterpret_cast<const char*>(bundled::kCapabilitiesJson) +
                                               bundled::kCapabilitiesJsonSize);
  return document;
}

}  // namespace sim
