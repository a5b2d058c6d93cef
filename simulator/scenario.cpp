// Reading a scenario file: every member optional, unknown members and wrong types
// refused with a message that names them, so a typo never goes unnoticed.
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "simulator/page_image.h"
#include "simulator/scanner_simulator.h"

namespace sim {

namespace {

// The operation names a fault's "request" and randomFaults' "requests" may hold; anything else is
// refused.
const std::set<std::string>& Operations() {
  static const std::set<std::string> ops = {
      "GetScannerInfo", "GetCapabilities", "GetMeters", "GetScannerLog", "BeginSession",
      "GetSession", "SetConfiguration", "StartScan", "GetStatus", "GetImage",
      "GetImageMetadata", "DeleteImage", "StopScan", "EndSession"};
  return ops;
}

// The accepted fault kinds; ReadFault refuses any other "kind".
const std::set<std::string>& FaultKinds() {
  static const std::set<std::string> kinds = {"http-error", "headers", "delay", "stall", "drop",
                                              "drop-mid-body", "not-json", "no-content", "json",
                                              "status-member", "cut-close", "empty-image", "no-type",
                                              "other-status"};
  return kinds;
}

// Each refusal is an std::invalid_argument reading "scenario: <where>: <what>", where `where` is
// the member's path, e.g. "faults[2].delayMs" or "randomFaults.kinds[0].kind".
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::invalid_argument("scenario: " + where + ": " + what);
}

// A float is accepted only when it has no fractional part: 3.0 gives 3, but 3.5 is refused. Both
// bounds are inclusive.
long long Integer(const Json& v, const std::string& where, long long min, long long max) {
  if (!v.is_number_integer() && !(v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()))
    Fail(where, "must be a whole number");
  // Compared before any conversion: a number beyond the 64-bit range must not wrap into range.
  bool inRange = false;
  // nlohmann stores non-negative integers as unsigned, so such a value is compared as unsigned; a
  // value above the signed range is refused instead of turning negative. A negative max leaves no
  // unsigned value in range.
  if (v.is_number_unsigned()) {
    const unsigned long long u = v.get<unsigned long long>();
    inRange = max >= 0 && u <= static_cast<unsigned long long>(max) &&
              (min <= 0 || u >= static_cast<unsigned long long>(min));
  } else if (v.is_number_integer()) {
    inRange = v.get<long long>() >= min && v.get<long long>() <= max;
  } else {
    // A whole float is compared as a double, so e.g. 1e30 is refused before it is ever converted.
    inRange = v.get<double>() >= static_cast<double>(min) && v.get<double>() <= static_cast<double>(max);
  }
  if (!inRange) Fail(where, "must be from " + std::to_string(min) + " to " + std::to_string(max));
  // A whole float is truncated, which is exact because it has no fraction.
  return v.is_number_float() ? static_cast<long long>(v.get<double>()) : v.get<long long>();
}

std::string Text(const Json& v, const std::string& where) {
  // Numbers and booleans are not turned into text; they are refused.
  if (!v.is_string()) Fail(where, "must be a text");
  return v.get<std::string>();
}

bool Flag(const Json& v, const std::string& where) {
  // Only JSON true and false; 0 and 1 are refused.
  if (!v.is_boolean()) Fail(where, "must be true or false");
  return v.get<bool>();
}

// Takes either {"Name": "value"} or [["Name", "value"], ...]; the list form keeps order and
// repeated names, and the object form keeps file order because Json is ordered.
std::vector<std::pair<std::string, std::string>> Headers(const Json& v, const std::string& where) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (v.is_object()) {
    for (const auto& [name, value] : v.items()) headers.emplace_back(name, Text(value, where + "." + name));
  } else if (v.is_array()) {
    for (const auto& pair : v) {
      if (!pair.is_array() || pair.size() != 2) Fail(where, "each header must be [name, value]");
      headers.emplace_back(Text(pair[0], where), Text(pair[1], where));
    }
  } else {
    Fail(where, "must be an object of header names to values");
  }
  // A name must be non-empty and hold no colon, space or line break, and a value no line break, so
  // each pair stays one header line.
  for (const auto& [name, value] : headers)
    if (name.empty() || name.find_first_of(":\r\n ") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      Fail(where, "header \"" + name + "\" cannot be sent");
  return headers;
}

// `needRequest`: false for the kinds of random faults, which fall on any request.
Fault ReadFault(const Json& j, const std::string& where, bool needRequest = true) {
  if (!j.is_object()) Fail(where, "must be an object");
  Fault f;
  bool haveRequest = false, haveKind = false;
  for (const auto& [key, v] : j.items()) {
    const std::string at = where + "." + key;
    if (key == "request") {
      f.request = Text(v, at);
      if (!Operations().count(f.request)) Fail(at, "unknown operation \"" + f.request + "\"");
      haveRequest = true;
    } else if (key == "kind") {
      f.kind = Text(v, at);
      if (!FaultKinds().count(f.kind)) Fail(at, "unknown fault kind \"" + f.kind + "\"");
      haveKind = true;
    } else if (key == "call") {
      // 0 is allowed and means every call.
      f.call = static_cast<int>(Integer(v, at, 0, 1'000'000'000));
    } else if (key == "times") {
      // At least 1, so a fault aimed at a call always covers that call.
      f.times = static_cast<int>(Integer(v, at, 1, 1'000'000'000));
    } else if (key == "imageNumber") {
      f.imageNumber = static_cast<long>(Integer(v, at, 0, 1'000'000'000));
    } else if (key == "status") {
      f.status = static_cast<long>(Integer(v, at, 100, 599));
    } else if (key == "body") {
      f.body = Text(v, at);
    } else if (key == "json") {
      // Kept as given, of any JSON type, since "json" and "value" faults send it verbatim.
      f.json = v;
    } else if (key == "headers") {
      f.headers = Headers(v, at);
    } else if (key == "delayMs") {
      // Up to one day: 24 * 3600 * 1000 = 86,400,000 ms.
      f.delayMs = static_cast<int>(Integer(v, at, 0, 24 * 3600 * 1000));
    } else if (key == "member") {
      f.member = Text(v, at);
    } else if (key == "form") {
      f.form = Text(v, at);
      static const std::set<std::string> forms = {"text", "float", "null", "missing", "value", "offset"};
      if (!forms.count(f.form)) Fail(at, "must be \"text\", \"float\", \"null\", \"missing\", \"value\" or \"offset\"");
    } else if (key == "offset") {
      f.offset = Integer(v, at, -1'000'000'000, 1'000'000'000);
    } else if (key == "cutAt") {
      // May be negative: -N sends all but the last N body bytes.
      f.cutAt = Integer(v, at, -1'000'000'000'000LL, 1'000'000'000'000LL);
    } else if (key == "contentType") {
      f.contentType = Text(v, at);
      // A line break would end the header line early, so it is refused.
      if (f.contentType->find_first_of("\r\n") != std::string::npos) Fail(at, "cannot be sent");
    } else if (key == "name") {
      f.name = Text(v, at);
    } else {
      Fail(at, "unknown member");
    }
  }
  // Random fault kinds may omit "request" because the draw decides which request they fall on;
  // "kind" is needed in both cases.
  if (!haveRequest && needRequest) Fail(where, "needs \"request\"");
  if (!haveKind) Fail(where, "needs \"kind\"");
  return f;
}

RandomFaults ReadRandomFaults(const Json& j, const std::string& where) {
  if (!j.is_object()) Fail(where, "must be {\"rate\": 0.02, \"seed\": 1, \"kinds\": [...]}");
  RandomFaults r;
  for (const auto& [key, v] : j.items()) {
    const std::string at = where + "." + key;
    if (key == "rate") {
      // Both ends are inclusive, and an integer 1 passes as a number.
      if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1) Fail(at, "must be a number from 0 to 1");
      r.rate = v.get<double>();
    } else if (key == "seed") {
      // Since non-negative integers are stored as unsigned, 0 and 7 pass, while -1 and 1.0 are
      // refused.
      if (!v.is_number_unsigned()) Fail(at, "must be a whole number from 0");
      r.seed = v.get<uint64_t>();
    } else if (key == "kinds") {
      if (!v.is_array()) Fail(at, "must be a list of faults");
      // Read with needRequest false, so these entries may omit "request".
      for (size_t i = 0; i < v.size(); ++i) r.kinds.push_back(ReadFault(v[i], at + "[" + std::to_string(i) + "]", false));
    } else if (key == "requests") {
      if (!v.is_array()) Fail(at, "must be a list of operations");
      for (const auto& op : v) {
        r.requests.push_back(Text(op, at));
        if (!Operations().count(r.requests.back())) Fail(at, "unknown operation \"" + r.requests.back() + "\"");
      }
    } else {
      Fail(at, "unknown member");
    }
  }
  // A positive rate with nothing to draw is refused; rate 0 with no kinds is accepted and turns
  // the feature off.
  if (r.rate > 0 && r.kinds.empty()) Fail(where, "needs \"kinds\" to draw from");
  return r;
}

}  // namespace

// Members are handled in file order, so when both "interval" and "intervalMs" are given, the one
// that comes later wins. Members left out keep Scenario's defaults.
Scenario Scenario::FromJson(const Json& j) {
  if (!j.is_object()) Fail("top level", "must be a JSON object");
  Scenario s;
  for (const auto& [key, v] : j.items()) {
    if (key == "pages") {
      s.pages = static_cast<int>(Integer(v, key, 0, 1'000'000));
    } else if (key == "interval") {
      if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 3600) Fail(key, "must be seconds from 0 to 3600");
      // Seconds are rounded to the nearest millisecond: 0.2 gives 200 ms, and 0.0004 gives 0.
      s.interval = std::chrono::milliseconds(std::llround(v.get<double>() * 1000));
    } else if (key == "intervalMs") {
      s.interval = std::chrono::milliseconds(Integer(v, key, 0, 3'600'000));
    } else if (key == "format") {
      s.format = Text(v, key);
      // "jpg" and "tif" are normalised before the format is checked, so they are accepted as
      // aliases.
      if (s.format == "jpg") s.format = "jpeg";
      if (s.format == "tif") s.format = "tiff";
      if (!IsKnownImageFormat(s.format)) Fail(key, "must be \"jpeg\", \"tiff\", \"pdf\" or \"mixed\"");
    } else if (key == "content") {
      s.content.kind = Text(v, key);
      if (!IsKnownPageContent(s.content.kind)) Fail(key, "must be \"bars\" or \"text\"");
    } else if (key == "noise") {
      s.content.noise = Flag(v, key);
    } else if (key == "skew") {
      if (!v.is_number() || std::abs(v.get<double>()) > kMaxSkewDegrees) Fail(key, "must be degrees from -5 to 5");
      s.content.skewDegrees = v.get<double>();
    } else if (key == "imageBytes") {
      // At most 1 << 40 bytes (1 TiB).
      s.imageBytes = static_cast<size_t>(Integer(v, key, 0, 1LL << 40));
    } else if (key == "imageContentType") {
      // null clears any override, while "" is kept and sent as no Content-Type at all.
      if (v.is_null()) s.imageContentType.reset();
      else s.imageContentType = Text(v, key);
      if (s.imageContentType && s.imageContentType->find_first_of("\r\n") != std::string::npos)
        Fail(key, "cannot hold a line break");
    } else if (key == "strictConfiguration") {
      s.strictConfiguration = Flag(v, key);
    } else if (key == "errorAfterPages") {
      // Three forms: null clears it, {"pages": k, "errorNum": n} must hold exactly those two
      // members, and [k, n] gives them in order.
      if (v.is_null()) {
        s.errorAfterPages.reset();
      } else if (v.is_object()) {
        for (const auto& [k, unused] : v.items())
          if (k != "pages" && k != "errorNum") Fail(key + "." + k, "unknown member");
        if (!v.contains("pages") || !v.contains("errorNum")) Fail(key, "needs \"pages\" and \"errorNum\"");
        s.errorAfterPages = std::make_pair(static_cast<int>(Integer(v["pages"], key + ".pages", 0, 1'000'000)),
                                           static_cast<int>(Integer(v["errorNum"], key + ".errorNum", 0, 1'000'000)));
      } else if (v.is_array() && v.size() == 2) {
        s.errorAfterPages = std::make_pair(static_cast<int>(Integer(v[0], key, 0, 1'000'000)),
                                           static_cast<int>(Integer(v[1], key, 0, 1'000'000)));
      } else {
        Fail(key, "must be {\"pages\": k, \"errorNum\": n}");
      }
    } else if (key == "startLeavesInSession") {
      s.startLeavesInSession = Flag(v, key);
    } else if (key == "ignoreStopScan") {
      s.ignoreStopScan = Flag(v, key);
    } else if (key == "scanAfterStopMs") {
      s.scanAfterStop = std::chrono::milliseconds(Integer(v, key, 0, 3'600'000));
    } else if (key == "imageFailures") {
      if (!v.is_object()) Fail(key, "must map image numbers to failure counts, as {\"2\": 1}");
      for (const auto& [number, count] : v.items()) {
        long n = 0;
        try {
          size_t used = 0;
          // JSON keys are always text, so each key must parse whole as a number of at least 1:
          // "2x" fails the length check, "0" fails n < 1, and numbers too large for long are
          // caught. "02" passes and lands on image 2, overwriting any earlier entry for 2.
          n = std::stol(number, &used);
          if (used != number.size() || n < 1) throw std::invalid_argument(number);
        } catch (const std::exception&) {
          Fail(key + "." + number, "is not an image number");
        }
        // A count of 0 is accepted and stored.
        s.imageFailures[n] = static_cast<int>(Integer(count, key + "." + number, 0, 1'000'000));
      }
    } else if (key == "deleteFailures") {
      if (!v.is_array()) Fail(key, "must be a list of image numbers");
      for (const auto& n : v) s.deleteFailures.push_back(static_cast<long>(Integer(n, key, 1, 1'000'000'000)));
    } else if (key == "faults") {
      if (!v.is_array()) Fail(key, "must be a list of faults");
      // Unlike random fault kinds, these entries must name their "request".
      for (size_t i = 0; i < v.size(); ++i) s.faults.push_back(ReadFault(v[i], key + "[" + std::to_string(i) + "]"));
    } else if (key == "randomFaults") {
      s.randomFaults = ReadRandomFaults(v, key);
    } else if (key == "capabilities") {
      // null keeps the bundled capabilities document.
      if (!v.is_object() && !v.is_null()) Fail(key, "must be a capabilities document (an object)");
      s.capabilities = v;
    } else if (key == "recordLimit") {
      s.recordLimit = static_cast<size_t>(Integer(v, key, 0, 1'000'000'000));
    } else {
      Fail(key, "unknown member");
    }
  }
  // Checked after the loop, so "content" may come after "noise" or "skew" in the file. When both
  // are set, the message names "noise".
  if ((s.content.noise || s.content.skewDegrees != 0) && !s.content.IsText())
    Fail(s.content.noise ? "noise" : "skew", "needs \"content\": \"text\"");
  return s;
}

}  // namespace sim
