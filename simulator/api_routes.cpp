/*
 * Maps an HTTP method and path onto an operation name in two steps. First it looks for an exact
 * match among the fixed paths; then it tries a prefix match among the numbered image paths,
 * followed by a decimal image number. The method is checked before the number, so a wrong method
 * on a bad number gives 405, not 400. Anything else gives 404.
 */
#include "simulator/api_routes.h"

#include <charconv>
#include <map>
#include <string_view>
#include <utility>

namespace sim {

namespace {

using MethodTable = std::map<std::string, std::string>;  // method -> operation

const std::map<std::string, MethodTable>& FixedPaths() {
  static const std::map<std::string, MethodTable> paths = {
      {"/api/scanner/status", {{"GET", "GetScannerInfo"}}},
      {"/api/scanner/capabilities", {{"GET", "GetCapabilities"}}},
      {"/api/scanner/log", {{"GET", "GetScannerLog"}}},
      {"/api/session/meters", {{"GET", "GetMeters"}}},
      {"/api/session",
       {{"POST", "BeginSession"}, {"GET", "GetSession"}, {"PUT", "SetConfiguration"}, {"DELETE", "EndSession"}}},
      {"/api/session/StartScan", {{"POST", "StartScan"}}},
      {"/api/session/StopScan", {{"POST", "StopScan"}}},
      {"/api/session/status", {{"GET", "GetStatus"}}},
  };
  return paths;
}

const std::map<std::string, MethodTable>& NumberedPaths() {
  static const std::map<std::string, MethodTable> paths = {
      {"/api/session/image/", {{"GET", "GetImage"}, {"DELETE", "DeleteImage"}}},
      {"/api/session/metadata/", {{"GET", "GetImageMetadata"}}},
  };
  return paths;
}

std::string AllowHeader(const MethodTable& table) {
  std::string allow;
  // Methods come out in the map's sorted order: "/api/session" gives "DELETE, GET, POST, PUT".
  for (const auto& [method, op] : table) allow += (allow.empty() ? "" : ", ") + method;
  return allow;
}

Route ForMethod(const MethodTable& table, const std::string& method) {
  Route route;
  // HEAD is looked up as GET and reports the GET operation; HEAD itself never appears in the Allow
  // list.
  auto it = table.find(method == "HEAD" ? std::string("GET") : method);
  if (it != table.end()) {
    route.operation = it->second;
    return route;
  }
  route.errorStatus = 405;
  route.errorMessage = "Method " + method + " not allowed here";
  route.allow = AllowHeader(table);
  return route;
}

}  // namespace

Route ResolveRoute(const std::string& method, const std::string& rawPath) {
  // The path is compared whole, so "/api/session/status?x" matches nothing and ends in 404. So
  // does "/api/session/image" with no trailing slash.
  auto fixed = FixedPaths().find(rawPath);
  if (fixed != FixedPaths().end()) return ForMethod(fixed->second, method);

  for (const auto& [prefix, table] : NumberedPaths()) {
    if (rawPath.compare(0, prefix.size(), prefix) != 0) continue;
    Route route = ForMethod(table, method);
    if (route.errorStatus) return route;
    const std::string_view digits = std::string_view(rawPath).substr(prefix.size());
    long number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars alone would accept a leading '-', so every character is also checked. "12" gives
    // 12, while "", "-3", "+3", "12a" and a number too large for long all give 400.
    const bool allDigits = digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits.empty() || !allDigits || ec != std::errc() || end != digits.data() + digits.size()) {
      route.operation.clear();
      route.errorStatus = 400;
      route.errorMessage = "Invalid image number " + std::string(digits);
      return route;
    }
    route.imageNumber = number;
    return route;
  }

  Route route;
  route.errorStatus = 404;
  route.errorMessage = "No such resource " + rawPath;
  return route;
}

}  // namespace sim
