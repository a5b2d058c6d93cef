#pragma once
// Which operation of the web API a method and raw path name.
#include <optional>
#include <string>

namespace sim {

struct Route {
  std::string operation;            // "" when the request names no operation
  std::optional<long> imageNumber;  // image, metadata and delete requests
  int errorStatus = 0;              // 400, 404 or 405 when `operation` is ""
  std::string errorMessage;
  std::string allow;                // the methods the path takes, for a 405
};

Route ResolveRoute(const std::string& method, const std::string& rawPath);

}  // namespace sim
