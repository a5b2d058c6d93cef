/*
 * Turns the simulator's arguments into a CommandLine in three steps. Each argument is looked up in
 * one option table and applied. The scenario file named by --scenario is then read and parsed.
 * Finally, the page, timing and image options gathered along the way are laid over that scenario.
 * Parsing stops at the first error or at --help, leaving any error text in the result. The same
 * table also produces the option lines of UsageText, so adding a row adds both the option and its
 * help.
 */
#include "simulator/command_line.h"

#include <algorithm>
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
    // stoll skips leading white space, accepts a sign, and throws on no digits or on overflow.
    // Because used must reach the end, " 5" and "-2" come back as numbers, while "5x" and "5 " do
    // not.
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
    // stod also reads forms such as "1e2" (100) and "inf"; the finiteness check drops inf and nan,
    // and the range keeps 0 to 3600 seconds.
    if (used != text.size() || !std::isfinite(s) || s < 0 || s > 3600) return std::nullopt;
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// What the options set before the scenario file (read last) is applied under them.
struct Overrides {
  std::string scenarioFile;
  // Each optional stays empty unless its option was given, which is how the merge tells an option
  // not given from one given its default value.
  std::optional<int> pages;
  std::optional<double> interval;
  std::optional<std::string> format;
  std::optional<std::string> content;
  // This is a flag: it can only turn noise on, so noise turned on in the scenario file stays on
  // whatever the command line says.
  bool noise = false;
  std::optional<double> skew;
};

// One option: its name, the name of its value ("" for a flag), its help and what it does.
// The parser and the help are both read from the one table below, so they cannot disagree.
struct Option {
  const char* name;
  const char* value;
  const char* help;  // continuation lines start with a line feed and are indented by the table
  // Takes the value (empty for a flag); returns why it cannot be used, or "".
  std::string (*apply)(const std::string& value, CommandLine& cl, Overrides& o);
};

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {"--port", "N", "listen on 127.0.0.1:N (default 8080; 0 picks a free port)",
       [](const std::string& v, CommandLine& cl, Overrides&) -> std::string {
         const auto n = WholeNumber(v);
         // The number is range-checked before the cast to int, so an out-of-range port is refused
         // rather than wrapped.
         if (!n || *n < 0 || *n > 65535) return "--port takes a port number from 0 to 65535";
         cl.port = static_cast<int>(*n);
         return "";
       }},
      {"--scenario", "FILE", "read timing, image and fault settings from a JSON file (below)",
       [](const std::string& v, CommandLine&, Overrides& o) -> std::string {
         // The name is only remembered here; the file is read after every argument has been taken.
         o.scenarioFile = v;
         return "";
       }},
      {"--pages", "N", "pages each StartScan produces (default 3)",
       [](const std::string& v, CommandLine&, Overrides& o) -> std::string {
         const auto n = WholeNumber(v);
         if (!n || *n < 0 || *n > 1'000'000) return "--pages takes a whole number of pages from 0 to 1000000";
         o.pages = static_cast<int>(*n);
         return "";
       }},
      {"--interval", "SECONDS", "time to scan one page, fractions allowed (default 0.2)",
       [](const std::string& v, CommandLine&, Overrides& o) -> std::string {
         // Seconds returns nothing for a bad value, and that empty result is also the test for the
         // error.
         o.interval = Seconds(v);
         return o.interval ? "" : "--interval takes seconds from 0 to 3600, such as 0.5";
       }},
      {"--format", "F", "page format: jpeg, tiff, pdf, or mixed (the three in turn; default jpeg)",
       [](const std::string& v, CommandLine&, Overrides& o) -> std::string {
         o.format = v;
         // The value is stored before it is checked; a refused one never reaches the scenario,
         // because the error ends the parse.
         return IsKnownImageFormat(v) ? "" : "--format takes jpeg, tiff, pdf or mixed";
       }},
      {"--content", "C",
       "what the pages show: bars (\"Page N\" and grey bars, one small picture;\n"
       "the default) or text (\"Page N\" and a short English paragraph printed\n"
       "at the scan's DPI, for text recognition)",
       [](const std::string& v, CommandLine&, Overrides& o) -> std::string {
         o.content = v;
         return IsKnownPageContent(v) ? "" : "--content takes bars or text";
       }},
      {"--noise", "", "text pages: off-white paper, sensor noise and dust specks",
       [](const std::string&, CommandLine&, Overrides& o) -> std::string {
         o.noise = true;
         return "";
       }},
      {"--skew", "DEGREES", "text pages: the sheet turned by this angle, -5 to 5 (such as 1)",
       [](const std::string& v, CommandLine&, Overrides& o) -> std::string {
         try {
           size_t used = 0;
           const double degrees = std::stod(v, &used);
           // Both the whole text and the range are required; a NaN fails the comparison and is
           // refused, as is anything stod throws on.
           if (used == v.size() && std::abs(degrees) <= kMaxSkewDegrees) {
             o.skew = degrees;
             return "";
           }
         } catch (const std::exception&) {
         }
         return "--skew takes degrees from -5 to 5, such as 1 or -0.5";
       }},
      {"--print-text", "N", "print the text on page N of text pages, line by line, and stop",
       [](const std::string& v, CommandLine& cl, Overrides&) -> std::string {
         const auto n = WholeNumber(v);
         // Page numbers start at 1, and the upper bound keeps the cast to long within a 32-bit
         // long.
         if (!n || *n < 1 || *n > 1'000'000'000) return "--print-text takes a page number from 1";
         cl.printTextOf = static_cast<long>(*n);
         return "";
       }},
      {"--quiet", "", "do not print the requests",
       [](const std::string&, CommandLine& cl, Overrides&) -> std::string {
         cl.quiet = true;
         return "";
       }},
      {"--help", "", "show this text",
       [](const std::string&, CommandLine& cl, Overrides&) -> std::string {
         cl.help = true;
         return "";
       }},
  };
  return options;
}

const Option* Find(const std::string& name) {
  // "-h" is the only short name; every other option is matched by its full name.
  const std::string wanted = name == "-h" ? "--help" : name;
  for (const Option& option : Options()) {
    if (wanted == option.name) return &option;
  }
  return nullptr;
}

// The "Options:" lines of the help: name and value in 20 columns, then the help.
std::string OptionLines() {
  std::string lines;
  for (const Option& option : Options()) {
    std::string head = std::string("  ") + option.name + (option.value[0] ? std::string(" ") + option.value : "");
    // The head is padded to 22 characters (two of indent, twenty for name and value), or to one
    // space past its end when it is longer; "  --port N" (10 characters) gets 12 spaces.
    head.resize(std::max<std::size_t>(head.size() + 1, 22), ' ');
    std::string help = option.help;
    // Each line feed in the help gets 22 spaces after it; the step of 23 skips the line feed and
    // those spaces, so the search does not find them again.
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 23) help.insert(at + 1, 22, ' ');
    lines += head + help + "\n";
  }
  return lines;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  Overrides o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only an argument starting with "--" can carry "=value": "--port=80" splits into "--port" and
    // "80", while "-h=x" stays whole and is unknown.
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Option* option = Find(name);
    if (!option) {
      cl.error = "unknown option " + args[i];
      return cl;
    }
    // An option that takes a value and has no "=" takes the next argument, whatever it is: "--port
    // --quiet" takes "--quiet" as the port and fails.
    if (option->value[0] && !value) {
      if (i + 1 >= args.size()) {
        // A value option given as the last argument is an error, not an empty value.
        cl.error = name + " needs a value";
        return cl;
      }
      value = args[++i];
    }
    cl.error = option->apply(value.value_or(""), cl, o);
    // --help ends the parse at once, so later arguments and the scenario file are never looked at.
    if (!cl.error.empty() || cl.help) return cl;
  }

  if (!o.scenarioFile.empty()) {
    // The file is opened in binary mode, so the text reaches the parser byte for byte.
    std::ifstream in(o.scenarioFile, std::ios::binary);
    if (!in) {
      cl.error = "cannot read the scenario file " + o.scenarioFile;
      return cl;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
      // A parse_error or invalid_argument raised here becomes the error text, prefixed with the
      // file name.
      cl.scenario = Scenario::FromJson(Json::parse(text.str()));
    } catch (const Json::parse_error& e) {
      cl.error = o.scenarioFile + " is not JSON: " + e.what();
      return cl;
    } catch (const std::invalid_argument& e) {
      cl.error = o.scenarioFile + ": " + e.what();
      return cl;
    }
  }
  // Command-line values win over the file because they are applied after it, member by member; an
  // option not given leaves the file's value, or the default, alone.
  if (o.pages) cl.scenario.pages = *o.pages;
  // Seconds become whole milliseconds, rounded: 0.2 gives 200 ms and 0.0004 gives 0.
  if (o.interval) cl.scenario.interval = std::chrono::milliseconds(std::llround(*o.interval * 1000));
  if (o.format) cl.scenario.format = *o.format;
  if (o.content) cl.scenario.content.kind = *o.content;
  if (o.noise) cl.scenario.content.noise = true;
  if (o.skew) cl.scenario.content.skewDegrees = *o.skew;
  // This is checked after the merge, so noise or skew from the scenario file with non-text content
  // is refused too; the result still carries the parsed values.
  if ((cl.scenario.content.noise || cl.scenario.content.skewDegrees != 0) && !cl.scenario.content.IsText())
    cl.error = "--noise and --skew need --content text";
  return cl;
}

std::string UsageText() {
  // Only the option list comes from the table; the rest is fixed text, so it names options and
  // scenario members by hand.
  return R"(Usage: scanner-sim [OPTION]...

A simulated Trevalon network scanner: it serves the scanner web API on 127.0.0.1 only,
with sessions, configuration checked against its capabilities, scans that produce pages
over time, images, metadata, deletion, meters, scanner status and log. Every request is
printed as it is answered. Ctrl+C (SIGINT) or SIGTERM stops it.

Options:
)" + OptionLines() + R"(--pages, --interval, --format, --content, --noise and --skew override the scenario file.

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
