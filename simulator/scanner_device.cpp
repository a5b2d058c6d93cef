/*
 * Plays the scanner device behind the simulator's HTTP operations. Serve takes the device mutex,
 * Dispatch brings every session up to the present and hands the operation to its handler, which
 * reads or changes sessions and returns a Reply; page images are rendered only after the lock is
 * released. Beside the sessions it keeps counters, a bounded log, and two ledgers, one for
 * sessions and one for pages, recording what was scanned, served, deleted and discarded and which
 * faults struck. The public accessors take the same lock, so state can be read while requests run.
 */
#include "simulator/scanner_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "scanner_api/json_depth.h"
#include "simulator/content_digest.h"
#include "simulator/html_page.h"
#include "simulator/page_image.h"

namespace sim {

namespace {

// The log keeps at most this many lines; Log drops the oldest ones first.
constexpr size_t kLogLines = 2000;
constexpr const char* kModel = "Trevalon TS-410n";
constexpr const char* kSerial = "41N0451";
constexpr const char* kFirmware = "3.2.7";
constexpr long kPagesAtDelivery = 12845;  // the meters of a scanner that has seen use

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // Both ends are trimmed with the same set of characters; an all-blank string gives "".
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Query members as sent: "k=v" or a bare "k" (value nullopt).
std::vector<std::pair<std::string, std::optional<std::string>>> QueryMembers(const std::string& query) {
  std::vector<std::pair<std::string, std::optional<std::string>>> members;
  size_t start = 0;
  // For example, "SessionId=A&&V2" yields ("SessionId", "A") and ("V2", nullopt), and the empty
  // part between the two ampersands is skipped. The loop runs once more after a trailing '&',
  // finds an empty part and skips it. An empty query yields nothing.
  while (start <= query.size() && !query.empty()) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string part = query.substr(start, end - start);
    if (!part.empty()) {
      // Only the first '=' splits a member, so a value may itself contain '='.
      const size_t eq = part.find('=');
      if (eq == std::string::npos) members.emplace_back(part, std::nullopt);
      else members.emplace_back(part.substr(0, eq), part.substr(eq + 1));
    }
    start = end + 1;
  }
  return members;
}

std::string LocalTimeText(std::chrono::system_clock::time_point t, bool withMillis) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = text;
  if (withMillis) {
    // The milliseconds come from the epoch count, because strftime has no field for them.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(ms));
    out += frac;
  }
  return out;
}

std::chrono::system_clock::time_point WallTime(Clock::time_point t) {
  // Carries the steady-clock time's distance from the steady clock's present over to the wall
  // clock's present.
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(t - Clock::now());
}

Reply JsonReply(const Json& j) {
  Reply r;
  // The reply keeps its default status 200 and JSON content type.
  r.body = j.dump(2) + "\n";
  return r;
}

// The resolution a session scans at; a capabilities document without one scans at 200 dpi.
int ScanDpi(const Json& configuration) {
  const auto dpi = configuration.find("DPI");
  if (dpi == configuration.end() || !dpi->is_number_integer()) return 200;
  // A DPI that is missing or is not an integer gives 200; an integer is clamped to 1..100000.
  return static_cast<int>(std::clamp<long long>(dpi->get<long long>(), 1, 100000));
}

// Bodies nested deeper than the clients' own limit are refused as malformed, as a device
// guarding its stack would.
std::optional<Json> ParseJson(const std::string& body) {
  // Depth is checked before parsing, so a body nested too deeply never reaches the parser.
  if (!scanner_api::NestingWithinLimit(body)) return std::nullopt;
  try {
    return Json::parse(body);
  } catch (const Json::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace

ScannerDevice::ScannerDevice(const Scenario& scenario)
    : scenario_(scenario),
      capabilities_(scenario.capabilities.is_null() ? ScannerSimulator::BundledCapabilities() : scenario.capabilities),
      checker_(capabilities_),
      bootTime_(Clock::now()),
      random_(std::random_device{}()) {
  Log("Scanner started (" + std::string(kModel) + ", firmware " + kFirmware + ")");
}

Reply ScannerDevice::Serve(const std::string& operation, std::optional<long> imageNumber,
                           const std::string& rawQuery, const std::string& body) {
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Dispatch and every handler it calls run entirely under the lock.
    reply = Dispatch(operation, imageNumber, rawQuery, body);
  }
  // Encoding a page takes milliseconds; concurrent fetches should not queue behind it.
  if (reply.pageToRender > 0) reply.image = PageImage(reply.pageToRender, reply.pageDpi);
  return reply;
}

Reply ScannerDevice::Dispatch(const std::string& operation, std::optional<long> imageNumber,
                              const std::string& rawQuery, const std::string& body) {
  // Every request first brings all sessions up to the present, so the state and page counts it
  // answers with are current.
  AdvanceAll(Clock::now());
  if (operation == "GetScannerInfo") return ScannerInfo();
  if (operation == "GetCapabilities") return Capabilities(rawQuery);
  if (operation == "GetMeters") return Meters();
  if (operation == "GetScannerLog") return ScannerLog();
  if (operation == "BeginSession") return BeginSession(body);

  // The operations below all need a SessionId in the query; the device-wide ones above do not.
  Lookup found = FindSession(rawQuery);
  if (found.error) return *found.error;
  ScanSession& s = *found.session;
  // Counted for every request whose session was found, before the operation name is checked, so
  // even an unknown operation counts.
  if (SessionLedgerEntry* entry = LedgerSession(s.Id())) ++entry->requests;
  if (operation == "GetSession") return SessionDocument(s);
  if (operation == "SetConfiguration") return SetConfiguration(s, body);
  if (operation == "StartScan") return StartScan(s);
  if (operation == "StopScan") return StopScan(s);
  if (operation == "GetStatus") return Status(s);
  if (operation == "EndSession") return EndSession(s);
  // Image operations without an image number fall through to the 404 below.
  if (imageNumber) {
    if (operation == "GetImage") return Image(s, *imageNumber);
    if (operation == "GetImageMetadata") return Metadata(s, *imageNumber);
    if (operation == "DeleteImage") return DeleteImage(s, *imageNumber);
  }
  return ErrorReply(404, "No such operation");
}

void ScannerDevice::AdvanceAll(Clock::time_point now) {
  for (auto& [id, s] : sessions_) {
    const ScanState before = s->State();
    s->Advance(now);
    LedgerNewPages(*s);
    if (before != ScanState::Scanning) continue;
    // Only a change out of Scanning is logged and counted, so a session that is already in Error
    // is not counted again.
    if (s->State() == ScanState::DoneScanning) {
      Log("Session " + id + ": scan done, " + std::to_string(s->Scanned()) + " pages in session");
    } else if (s->State() == ScanState::Error) {
      ++errorsSeen_;
      Log("Session " + id + ": scan stopped on error " + std::to_string(s->ErrorNum()));
    }
  }
}

ScannerDevice::Lookup ScannerDevice::FindSession(const std::string& rawQuery) const {
  Lookup result;
  std::optional<std::string> id;
  for (const auto& [key, value] : QueryMembers(rawQuery))
    if (key == "SessionId") id = value;
  if (!id || id->empty()) {
    result.error = ErrorReply(400, "Missing session identifier; add ?SessionId=<id> to the request");
    return result;
  }
  auto it = sessions_.find(*id);
  if (it != sessions_.end()) {
    result.session = it->second.get();
  } else if (endedSessions_.count(*id)) {
    result.error = ErrorReply(410, "Session " + *id + " has ended");
  } else {
    result.error = ErrorReply(404, "Unknown session " + *id);
  }
  return result;
}

std::string ScannerDevice::ScannerState() const {
  bool error = false;
  for (const auto& [id, s] : sessions_) {
    // Any scanning session makes the whole device "Scanning". Otherwise, an error in any session
    // shows as "Error".
    if (s->State() == ScanState::Scanning) return "Scanning";
    error = error || s->State() == ScanState::Error;
  }
  if (error) return "Error";
  return sessions_.empty() ? "Idle" : "In Session";
}

int ScannerDevice::PercentAvailable() const {
  long stored = 0;
  for (const auto& [id, s] : sessions_) stored += s->Stored();
  // For example, 30 pages stored across sessions give 70; from 100 stored pages on, the value
  // stays at 0.
  return static_cast<int>(std::max<long>(0, 100 - stored));  // each held page takes 1%
}

Json ScannerDevice::StatusObject(const ScanSession& s) const {
  Json status = Json::object();
  status["State"] = StateText(s.State());
  status["ErrorNum"] = s.ErrorNum();
  status["NumImagesScanned"] = s.Scanned();
  status["NumImagesStored"] = s.Stored();
  status["PercentAvailable"] = PercentAvailable();
  return status;
}

Reply ScannerDevice::ScannerInfo() {
  Json status = Json::object();
  status["ScannerState"] = ScannerState();
  status["ModelName"] = kModel;
  status["SerialNumber"] = kSerial;
  status["FirmwareVersion"] = kFirmware;
  status["HostName"] = "ts410n-" + Lower(kSerial);
  status["IPAddress"] = "127.0.0.1";
  std::string user;
  // SessionUser is the user of the session opened last. It is empty once that session has ended,
  // even while other sessions stay open.
  if (auto it = sessions_.find(lastSessionId_); it != sessions_.end()) user = it->second->UserName();
  status["SessionUser"] = user;
  status["OpenSessions"] = static_cast<long>(sessions_.size());
  status["PercentAvailable"] = PercentAvailable();
  status["UpTimeSeconds"] = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - bootTime_).count();
  return JsonReply(Json{{"Status", status}});
}

Reply ScannerDevice::Capabilities(const std::string& rawQuery) {
  for (const auto& [key, value] : QueryMembers(rawQuery))
    if (Lower(key) == "v2") return JsonReply(capabilities_);
  return ErrorReply(400, "Unsupported capabilities version; ask for version 2 with ?V2");
}

Reply ScannerDevice::Meters() {
  long scanned = endedScanned_;
  for (const auto& [id, s] : sessions_) scanned += s->Scanned();
  Json meters = Json::object();
  meters["TotalPagesScanned"] = kPagesAtDelivery + scanned;
  meters["PagesScannedSincePowerOn"] = scanned;
  meters["ScanJobs"] = scansStarted_;
  meters["SessionsOpened"] = sessionsOpened_;
  // Both roller counts grow with every page scanned since power-on.
  meters["FeedRollerPages"] = 2845 + scanned;
  meters["SeparationRollerPages"] = 2845 + scanned;
  meters["ScanErrors"] = errorsSeen_;
  meters["PowerOnMinutes"] = std::chrono::duration_cast<std::chrono::minutes>(Clock::now() - bootTime_).count();
  return JsonReply(Json{{"Meters", meters}});
}

Reply ScannerDevice::ScannerLog() {
  Reply r;
  r.contentType = "text/plain";
  for (const std::string& line : log_) r.body += line + "\n";
  return r;
}

Reply ScannerDevice::BeginSession(const std::string& body) {
  std::string user;
  // An empty or all-blank body opens a session with no user name.
  if (!Trim(body).empty()) {
    const auto parsed = ParseJson(body);
    if (!parsed) return ErrorReply(400, "Malformed JSON in the session body");
    if (!parsed->is_object()) return ErrorReply(400, "The session body must be a JSON object");
    for (const auto& [key, value] : parsed->items()) {
      // The user-name key matches in any letter case; all other keys are ignored.
      if (Lower(key) != "ocpusername") continue;
      if (!value.is_string()) return ErrorReply(400, "The user name " + key + " must be a text");
      user = value.get<std::string>();
    }
  }
  const std::string id = NewSessionId();
  // A new session starts from the checker's default configuration.
  sessions_[id] = std::make_unique<ScanSession>(id, user, checker_.Defaults());
  lastSessionId_ = id;
  SessionLedgerEntry entry;
  entry.id = id;
  entry.userName = user;
  // The index stores a position in sessionLedger_, not a pointer, so the ledger can grow without
  // the index going stale.
  sessionIndex_[id] = sessionLedger_.size();
  sessionLedger_.push_back(std::move(entry));
  ++sessionsOpened_;
  Log("Session " + id + " opened" + (user.empty() ? std::string() : " by \"" + user + "\""));
  return JsonReply(Json{{"SessionId", id}});
}

Reply ScannerDevice::SessionDocument(ScanSession& s) {
  Json doc = Json::object();
  doc["Status"] = StatusObject(s);
  doc["Configuration"] = s.Configuration();
  return JsonReply(doc);
}

Reply ScannerDevice::SetConfiguration(ScanSession& s, const std::string& body) {
  // The configuration cannot change during a scan; outside a scan it can change any number of
  // times.
  if (s.State() == ScanState::Scanning) return ErrorReply(409, "The configuration cannot change while scanning");
  const auto parsed = ParseJson(body);
  if (!parsed) return ErrorReply(400, "Malformed JSON in the configuration body");
  if (!parsed->is_object() || !parsed->contains("Configuration") || !(*parsed)["Configuration"].is_object())
    return ErrorReply(400, "The configuration body must be {\"Configuration\": {...}}");
  const Json& settings = (*parsed)["Configuration"];
  const auto verdict = checker_.Check(settings, scenario_.strictConfiguration);
  if (!verdict.problems.empty()) {
    std::string message;
    // All problems are joined into one 400 message, separated by "; ".
    for (const auto& p : verdict.problems) message += (message.empty() ? "" : "; ") + p;
    Log("Session " + s.Id() + ": configuration rejected: " + message);
    return ErrorReply(400, message);
  }
  // Only accepted settings are merged in; settings the body does not mention keep their current
  // values.
  for (const auto& [name, value] : verdict.accepted.items()) s.Configuration()[name] = value;
  // This records the settings as they were sent, not the accepted subset.
  lastConfiguration_ = settings;
  Log("Session " + s.Id() + ": configuration set (" + std::to_string(verdict.accepted.size()) + " settings)");
  return JsonReply(Json{{"Status", StatusObject(s)}});
}

Reply ScannerDevice::StartScan(ScanSession& s) {
  if (s.State() == ScanState::Scanning) return ErrorReply(409, "A scan is already running in this session");
  // Only one session on the device may scan at a time.
  for (const auto& [id, other] : sessions_)
    if (other.get() != &s && other->State() == ScanState::Scanning)
      return ErrorReply(409, "The scanner is busy scanning for another session");
  // This scenario answers with success but leaves the session as it was, and no scan is counted.
  if (scenario_.startLeavesInSession) {
    Log("Session " + s.Id() + ": scan requested, but the feeder did not start");
    return JsonReply(Json{{"Status", StatusObject(s)}});
  }
  ScanPlan plan;
  plan.pages = scenario_.pages;
  plan.interval = scenario_.interval;
  plan.errorAfter = scenario_.errorAfterPages;
  plan.imageFailures = scenario_.imageFailures;
  // The resolution is fixed when the scan starts, so a later DPI change does not affect this
  // scan's pages.
  plan.dpi = ScanDpi(s.Configuration());
  ++scansStarted_;
  Log("Session " + s.Id() + ": scan started");
  const ScanState before = s.State();
  // StartScan advances at once, so with a zero interval every page, or an early error, exists
  // before this reply is sent.
  s.StartScan(Clock::now(), std::move(plan));
  LedgerNewPages(s);
  // Counts an error reached inside StartScan itself. AdvanceAll would not count it, because it
  // only counts changes out of Scanning.
  if (before != s.State() && s.State() == ScanState::Error) ++errorsSeen_;
  return JsonReply(Json{{"Status", StatusObject(s)}});
}

Reply ScannerDevice::StopScan(ScanSession& s) {
  if (scenario_.ignoreStopScan) {
    // A device that did not take the stop in: the scan runs on to its last page.
    Log("Session " + s.Id() + ": stop ignored");
    return JsonReply(Json{{"Status", StatusObject(s)}});
  }
  if (s.State() == ScanState::Scanning) Log("Session " + s.Id() + ": scan stopped");
  // With scanAfterStop, the session keeps scanning for that long, and a later AdvanceAll ends the
  // scan.
  s.StopScan(Clock::now(), scenario_.scanAfterStop);
  LedgerNewPages(s);
  return JsonReply(Json{{"Status", StatusObject(s)}});
}

Reply ScannerDevice::Status(ScanSession& s) { return JsonReply(Json{{"Status", StatusObject(s)}}); }

std::optional<Reply> ScannerDevice::CheckImage(ScanSession& s, long n) const {
  const PageRecord* page = s.Page(n);
  // A page not yet scanned gets 404; a deleted page gets 410.
  if (!page) return ErrorReply(404, "Image " + std::to_string(n) + " is not ready");
  if (page->deleted) return ErrorReply(410, "Image " + std::to_string(n) + " has been deleted");
  return std::nullopt;
}

std::shared_ptr<const ImageLayout> ScannerDevice::PageImage(long n, int dpi) const {
  // The same arguments always give the same bytes, so an image is rebuilt each time it is needed
  // rather than stored.
  return MakePageImage(scenario_.format, n, scenario_.imageBytes, scenario_.content, dpi);
}

std::optional<std::string> ScannerDevice::ImageContentType(long n) const {
  // Without an override, the type follows the page's own format. An empty override means no
  // Content-Type header at all.
  if (!scenario_.imageContentType) return ContentTypeForFormat(PageFormat(scenario_.format, n));
  if (scenario_.imageContentType->empty()) return std::nullopt;
  return *scenario_.imageContentType;
}

Reply ScannerDevice::Image(ScanSession& s, long n) {
  if (auto error = CheckImage(s, n)) return *error;
  PageRecord& page = *s.Page(n);
  if (page.fetchFailuresLeft > 0) {
    // Each fetch uses up one planned failure; the first fetch after the last failure succeeds.
    --page.fetchFailuresLeft;
    return ErrorReply(500, "Image " + std::to_string(n) + " could not be read; try again");
  }
  // served counts only fetches that succeed.
  if (PageLedgerEntry* entry = LedgerPage(s.Id(), n)) ++entry->served;
  Reply r;
  r.contentType = ImageContentType(n);
  // Only the page number and resolution are recorded here; Serve renders the image once the lock
  // is released.
  r.pageToRender = n;
  r.pageDpi = page.dpi;
  return r;
}

std::string ScannerDevice::BuildMetadata(const ScanSession& s, long n, const PageRecord& page) const {
  const Json& cfg = s.Configuration();
  auto setting = [&](const char* name, const Json& fallback) {
    // Falls back only when the setting is absent; a setting that is present is returned whatever
    // its type.
    return cfg.contains(name) ? cfg[name] : fallback;
  };
  const std::string side = setting("ScanSide", "Front").is_string() ? setting("ScanSide", "Front").get<std::string>() : "Front";
  Json m = Json::object();
  m["ImageNumber"] = n;
  m["SessionId"] = s.Id();
  m["ScanTime"] = LocalTimeText(WallTime(page.scannedAt), true);
  // With "Both", odd numbers are fronts and even numbers backs. Any other value, including one
  // that is not text, gives "Front".
  m["Side"] = side == "Back" ? "Back" : side == "Both" ? (n % 2 ? "Front" : "Back") : "Front";
  m["ColorMode"] = setting("ColorMode", "Color");
  m["DPI"] = setting("DPI", 200);
  m["Format"] = PageFormat(scenario_.format, n);
  const auto ct = ImageContentType(n);
  m["ContentType"] = ct ? Json(*ct) : Json(nullptr);
  // Renders the image just to measure it. The metadata cache means this happens once per page.
  m["ImageBytes"] = PageImage(n, page.dpi)->Size();
  const auto [width, height] = PageImageSize(scenario_.content, page.dpi);
  m["WidthPixels"] = width;
  m["HeightPixels"] = height;
  m["BlankPage"] = false;
  m["Barcodes"] = Json::array();
  return m.dump(2) + "\n";
}

Reply ScannerDevice::Metadata(ScanSession& s, long n) {
  if (auto error = CheckImage(s, n)) return *error;
  PageRecord& page = *s.Page(n);
  // Built on the first request and cached in the page record, so later configuration changes do
  // not alter it.
  if (page.metadata.empty()) page.metadata = BuildMetadata(s, n, page);
  Reply r;
  r.body = page.metadata;
  return r;
}

Reply ScannerDevice::DeleteImage(ScanSession& s, long n) {
  if (auto error = CheckImage(s, n)) return *error;
  const auto& failing = scenario_.deleteFailures;
  // Pages listed in deleteFailures fail to delete on every attempt.
  if (std::find(failing.begin(), failing.end(), n) != failing.end())
    return ErrorReply(500, "Failed to delete image " + std::to_string(n));
  s.Page(n)->deleted = true;
  if (PageLedgerEntry* entry = LedgerPage(s.Id(), n)) entry->deleted = true;
  return JsonReply(Json{{"Status", StatusObject(s)}});
}

Reply ScannerDevice::EndSession(ScanSession& s) {
  const auto now = Clock::now();
  // Stops any running scan at once, and ledgers the pages due by now, before the session is
  // discarded.
  s.StopScan(now);
  LedgerNewPages(s);
  for (long n : s.StoredNumbers())
    if (PageLedgerEntry* entry = LedgerPage(s.Id(), n)) entry->discarded = true;
  if (SessionLedgerEntry* entry = LedgerSession(s.Id())) {
    entry->open = false;
    entry->stored = 0;
  }
  // These totals are added to the device counters before the erase, so meters and scan time keep
  // counting ended sessions.
  endedScanTime_ += s.ScanTime(now);
  endedScanned_ += s.Scanned();
  // The id is copied because the erase below destroys s.
  const std::string id = s.Id();
  Log("Session " + id + " ended (" + std::to_string(s.Scanned()) + " pages scanned, " +
      std::to_string(s.Stored()) + " left undeleted)");
  endedSessions_.insert(id);
  sessions_.erase(id);
  return JsonReply(Json::object());
}

std::string ScannerDevice::NewSessionId() {
  std::string id;
  do {
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(random_()));
    id = text;
  } while (sessions_.count(id) || endedSessions_.count(id));
  return id;
}

void ScannerDevice::Log(const std::string& line) {
  log_.push_back(LocalTimeText(std::chrono::system_clock::now(), false) + " " + line);
  while (log_.size() > kLogLines) log_.pop_front();
}

void ScannerDevice::LedgerNewPages(const ScanSession& s) {
  SessionLedgerEntry* session = LedgerSession(s.Id());
  if (!session) return;
  // The ledger's page count trails the session's count. This appends one entry for each page
  // produced since the last call, numbered from 1, so it must run after every Advance, StartScan
  // or StopScan.
  while (session->scanned < s.Scanned()) {
    PageLedgerEntry page;
    page.sessionId = s.Id();
    page.number = ++session->scanned;
    if (const PageRecord* record = s.Page(page.number)) page.dpi = record->dpi;
    // The index stores a position in pageLedger_, keyed by session id and page number.
    pageIndex_[{s.Id(), page.number}] = pageLedger_.size();
    pageLedger_.push_back(std::move(page));
  }
}

SessionLedgerEntry* ScannerDevice::LedgerSession(const std::string& id) {
  auto it = sessionIndex_.find(id);
  return it == sessionIndex_.end() ? nullptr : &sessionLedger_[it->second];
}

PageLedgerEntry* ScannerDevice::LedgerPage(const std::string& id, long number) {
  auto it = pageIndex_.find({id, number});
  return it == pageIndex_.end() ? nullptr : &pageLedger_[it->second];
}

void ScannerDevice::NoteFault(const std::string& rawQuery, std::optional<long> imageNumber, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Advancing first lets a fault on a page that has just become due find that page's ledger entry.
  AdvanceAll(Clock::now());
  std::string id;
  for (const auto& [key, value] : QueryMembers(rawQuery))
    if (key == "SessionId" && value) id = *value;
  // A fault without a matching session id is dropped.
  if (SessionLedgerEntry* session = LedgerSession(id)) session->faults.push_back(name);
  if (imageNumber)
    if (PageLedgerEntry* page = LedgerPage(id, *imageNumber)) page->faults.push_back(name);
}

std::vector<PageLedgerEntry> ScannerDevice::PageLedger() const {
  std::vector<PageLedgerEntry> pages;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pages = pageLedger_;
  }
  // Rendered outside the lock: a page's bytes depend on its number, its resolution and the scenario alone.
  std::map<std::pair<long, int>, std::pair<uint64_t, uint64_t>> rendered;
  for (PageLedgerEntry& page : pages) {
    // Bars pages do not depend on resolution, so using dpi 0 folds them into one cache entry per
    // page number.
    const int dpi = scenario_.content.IsText() ? page.dpi : 0;
    auto it = rendered.find({page.number, dpi});
    if (it == rendered.end()) {
      const auto image = PageImage(page.number, dpi);
      // Each distinct pair of page and resolution is rendered only once per call; its size and
      // digest are cached.
      it = rendered.emplace(std::make_pair(page.number, dpi), std::make_pair(image->Size(), LayoutDigest(*image))).first;
    }
    page.size = it->second.first;
    page.digest = it->second.second;
  }
  return pages;
}

std::vector<SessionLedgerEntry> ScannerDevice::SessionLedger() {
  std::lock_guard<std::mutex> lock(mutex_);
  AdvanceAll(Clock::now());
  std::vector<SessionLedgerEntry> sessions = sessionLedger_;
  for (SessionLedgerEntry& entry : sessions)
    if (auto it = sessions_.find(entry.id); it != sessions_.end()) entry.stored = it->second->Stored();
  return sessions;
}

bool ScannerDevice::SessionOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !sessions_.empty();
}

int ScannerDevice::OpenSessionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(sessions_.size());
}

std::vector<long> ScannerDevice::StoredImageNumbers() {
  std::lock_guard<std::mutex> lock(mutex_);
  AdvanceAll(Clock::now());
  std::vector<long> numbers;
  for (const auto& [id, s] : sessions_)
    for (long n : s->StoredNumbers()) numbers.push_back(n);
  // Numbers from all sessions are merged and sorted; the same number appears twice when two
  // sessions both hold it.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::string ScannerDevice::ImageBytes(long imageNumber) {
  int dpi = 0;
  if (scenario_.content.IsText()) {
    std::lock_guard<std::mutex> lock(mutex_);
    AdvanceAll(Clock::now());
    // Uses the session opened last: the ledger's dpi when the page is in the ledger, otherwise the
    // session's configured dpi. For bars content, dpi stays 0 and no lock is taken.
    if (const PageLedgerEntry* page = LedgerPage(lastSessionId_, imageNumber)) dpi = page->dpi;
    else if (auto it = sessions_.find(lastSessionId_); it != sessions_.end()) dpi = ScanDpi(it->second->Configuration());
  }
  return PageImage(imageNumber, dpi)->Bytes();
}

std::string ScannerDevice::MetadataText(long imageNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  AdvanceAll(Clock::now());
  auto it = sessions_.find(lastSessionId_);
  if (it == sessions_.end()) return "";
  ScanSession& s = *it->second;
  PageRecord* page = s.Page(imageNumber);
  // A deleted page returns whatever metadata was cached before the delete, which may be empty; a
  // page not yet scanned returns "".
  if (!page || page->deleted) return page ? page->metadata : "";
  if (page->metadata.empty()) page->metadata = BuildMetadata(s, imageNumber, *page);
  return page->metadata;
}

Json ScannerDevice::LastConfiguration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastConfiguration_;
}

long ScannerDevice::ScannedPageTotal() {
  std::lock_guard<std::mutex> lock(mutex_);
  AdvanceAll(Clock::now());
  // The total includes pages from ended sessions.
  long total = endedScanned_;
  for (const auto& [id, s] : sessions_) total += s->Scanned();
  return total;
}

std::chrono::milliseconds ScannerDevice::ScanTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  AdvanceAll(now);
  Clock::duration total = endedScanTime_;
  for (const auto& [id, s] : sessions_) total += s->ScanTime(now);
  // Truncated to whole milliseconds.
  return std::chrono::duration_cast<std::chrono::milliseconds>(total);
}

}  // namespace sim
