#include "simulator/command_line.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "simulator/page_image.h"

namespace sim {

namespace {

std::optional<long long> WholeNumber(const std::string& text) {
  try {
    size_t used = 0;
    const long long n = std::stoll(text, &used);
    if (used != text.size()) return std::nullopt;
    return n;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> Seconds(const std::string& text) {
  try {
    size_t used = 0;
    const double s = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(s) || s < 0 || s > 3600) return std::nullopt;
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  std::string scenarioFile;
  std::optional<int> pages;
  std::optional<double> interval;
  std::optional<std::string> format;
  std::optional<std::string> content;
  bool noise = false;
  std::optional<double> skew;

  for (size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> value;
    if (const size_t eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = option.substr(eq + 1);
      option = option.substr(0, eq);
    }
    if (option == "--help" || option == "-h") {
      cl.help = true;
      return cl;
    }
    if (option == "--quiet") {
      cl.quiet = true;
      continue;
    }
    if (option == "--noise") {
      noise = true;
      continue;
    }
    if (option != "--port" && option != "--scenario" && option != "--pages" && option != "--interval" &&
        option != "--format" && option != "--content" && option != "--skew" && option != "--print-text") {
      cl.error = "unknown option " + args[i];
      return cl;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        cl.error = option + " needs a value";
        return cl;
      }
      value = args[++i];
    }
    if (option == "--port") {
      const auto n = WholeNumber(*value);
      if (!n || *n < 0 || *n > 65535) {
        cl.error = "--port takes a port number from 0 to 65535";
        return cl;
      }
      cl.port = static_cast<int>(*n);
    } else if (option == "--scenario") {
      scenarioFile = *value;
    } else if (option == "--pages") {
      const auto n = WholeNumber(*value);
      if (!n || *n < 0 || *n > 1'000'000) {
        cl.error = "--pages takes a whole number of pages from 0 to 1000000";
        return cl;
      }
      pages = static_cast<int>(*n);
    } else if (option == "--interval") {
      interval = Seconds(*value);
      if (!interval) {
        cl.error = "--interval takes seconds from 0 to 3600, such as 0.5";
        return cl;
      }
    } else if (option == "--format") {
      format = *value;
      if (!IsKnownImageFormat(*format)) {
        cl.error = "--format takes jpeg, tiff, pdf or mixed";
        return cl;
      }
    } else if (option == "--content") {
      content = *value;
      if (!IsKnownPageContent(*content)) {
        cl.error = "--content takes bars or text";
        return cl;
      }
    } else if (option == "--skew") {
      try {
        size_t used = 0;
        skew = std::stod(*value, &used);
        if (used != value->size() || !(std::abs(*skew) <= kMaxSkewDegrees)) throw std::invalid_argument(*value);
      } catch (const std::exception&) {
        cl.error = "--skew takes degrees from -5 to 5, such as 1 or -0.5";
        return cl;
      }
    } else if (option == "--print-text") {
      const auto n = WholeNumber(*value);
      if (!n || *n < 1 || *n > 1'000'000'000) {
        cl.error = "--print-text takes a page number from 1";
        return cl;
      }
      cl.printTextOf = static_cast<long>(*n);
    }
  }

  if (!scenarioFile.empty()) {
    std::ifstream in(scenarioFile, std::ios::binary);
    if (!in) {
      cl.error = "cannot read the scenario file " + scenarioFile;
      return cl;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
      cl.scenario = Scenario::FromJson(Json::parse(text.str()));
    } catch (const Json::parse_error& e) {
      cl.error = scenarioFile + " is not JSON: " + e.what();
      return cl;
    } catch (const std::invalid_argument& e) {
      cl.error = scenarioFile + ": " + e.what();
      return cl;
    }
  }
  if (pages) cl.scenario.pages = *pages;
  if (interval) cl.scenario.interval = std::chrono::milliseconds(std::llround(*interval * 1000));
  if (format) cl.scenario.format = *format;
  if (content) cl.scenario.content.kind = *content;
  if (noise) cl.scenario.content.noise = true;
  if (skew) cl.scenario.content.skewDegrees = *skew;
  if ((cl.scenario.content.noise || cl.scenario.content.skewDegrees != 0) && !cl.scenario.content.IsText())
    cl.error = "--noise and --skew need --content text";
  return cl;
}

std::string UsageText() {
  return R"(Usage: scanner-sim [OPTION]...

A simulated Trevalon network scanner: it serves the scanner web API on 127.0.0.1 only,
with sessions, configuration checked against its capabilities, scans that produce pages
over time, images, metadata, deletion, meters, scanner status and log. Every request is
printed as it is answered. Ctrl+C (SIGINT) or SIGTERM stops it.

Options:
  --port N            listen on 127.0.0.1:N (default 8080; 0 picks a free port)
  --scenario FILE     read timing, image and fault settings from a JSON file (below)
  --pages N           pages each StartScan produces (default 3)
  --interval SECONDS  time to scan one page, fractions allowed (default 0.2)
  --format F          page format: jpeg, tiff, pdf, or mixed (the three in turn; default jpeg)
  --content C         what the pages show: bars ("Page N" and grey bars, one small picture;
                      the default) or text ("Page N" and a short English paragraph printed
                      at the scan's DPI, for text recognition)
  --noise             text pages: off-white paper, sensor noise and dust specks
  --skew DEGREES      text pages: the sheet turned by this angle, -5 to 5 (such as 1)
  --print-text N      print the text on page N of text pages, line by line, and stop
  --quiet             do not print the requests
  --help              show this text
--pages, --interval, --format, --content, --noise and --skew override the scenario file.

Scenario file: a JSON object; every member is optional.
  "pages": 3                 pages each StartScan produces
  "interval": 0.2            seconds per page ("intervalMs": 200 also works)
  "format": "jpeg"           "jpeg", "tiff", "pdf" or "mixed" (the three in turn)
  "content": "bars"          "bars" or "text" (as --content)
  "noise": false             text pages: paper tone, sensor noise and dust (as --noise)
  "skew": 0                  text pages: degrees the sheet is turned, -5 to 5 (as --skew)
  "imageBytes": 0            pad every image to at least this many bytes (streamed)
  "imageContentType": "..."  Content-Type of images; "" sends none at all
  "strictConfiguration": false   also reject unknown settings and empty texts
  "errorAfterPages": {"pages": 2, "errorNum": 3}   the scan turns to "Error" after 2 pages
  "startLeavesInSession": false  StartScan answers 200 but the scan never starts
  "scanAfterStopMs": 0       after StopScan the scan goes on this long (a feeder finishing)
  "ignoreStopScan": false    StopScan is answered 200 but the scan runs on to its last page
  "imageFailures": {"2": 1}  GetImage of image 2 fails (500) once in each session
  "deleteFailures": [2]      DeleteImage of image 2 always fails (500)
  "capabilities": {...}      a capabilities document in place of the built-in one
  "recordLimit": 0           keep only the newest N request records (0: all)
  "faults": [ {fault}, ... ] faults by request and call number:
    "request": one of GetScannerInfo, GetCapabilities, GetMeters, GetScannerLog,
               BeginSession, GetSession, SetConfiguration, StartScan, GetStatus,
               GetImage, GetImageMetadata, DeleteImage, StopScan, EndSession
    "call": 1      which call of that request, counted from 1 (0: every call)
    "times": 1     how many calls from "call" on
    "imageNumber": 2   image requests only: count and fault only calls for this image
    "kind": one of
      "http-error"     reply "status" (default 500) with an HTML page, or "body"
      "headers"        the normal reply plus "headers"
      "delay"          wait "delayMs", then the normal reply
      "stall"          send the headers of the normal reply, then nothing for "delayMs",
                       then close the connection
      "drop"           close the connection without any reply
      "drop-mid-body"  send the headers and half of the normal body, then close
      "not-json"       200 with "body" (default "<html>OK</html>") typed "contentType"
                       (default "text/html")
      "no-content"     204 with no body
      "json"           200 with "json" as the whole body
      "status-member"  the normal reply with one member of its "Status" in another form:
                       "member" (default "NumImagesScanned") and "form": "text" (3 as "3"),
                       "float" (3.0), "null", "missing", "value" ("json" in its place) or
                       "offset" (the number plus "offset", e.g. -1: a count going down)
      "cut-close"      the normal reply without Content-Length, its body cut after
                       "cutAt" bytes (default half) by closing the connection
      "empty-image"    the normal 200 image reply, its Content-Type kept, with no body
      "no-type"        200 with no Content-Type and "body" (default "<html>OK</html>")
      "other-status"   carried out, the normal reply sent with "status" (e.g. 202)
    "headers": {"Status": "...", "X-Status": "..."}   extra reply headers, any kind
    "cutAt": 1000  "cut-close" only: body bytes sent before the connection closes;
                   -N: all but the last N (default: half)
    "contentType": "image/jpeg"  "not-json" only: the Content-Type it is sent with
    "name": "..."  what the fault counts call it (default: its kind)
  "http-error", "not-json", "no-type", "no-content", "json" and "drop" answer in the
  scanner's stead: the request has no effect. The other kinds bend the scanner's own reply.
  "randomFaults": {"rate": 0.02, "seed": 1, "kinds": [ {fault}, ... ], "requests": [...]}
    every request draws, at "rate", one of "kinds" (faults without "request"); the same
    "seed" and the same order of requests bring the same faults; "requests" limits the
    draw to those operations (default: all). A fault of "faults" for the same call wins.

Example:
  {"pages": 5, "interval": 1, "format": "pdf",
   "faults": [{"request": "GetImage", "imageNumber": 2, "call": 1, "kind": "http-error",
               "status": 503, "headers": {"X-Status": "Busy"}}]}
)";
}

}  // namespace sim
