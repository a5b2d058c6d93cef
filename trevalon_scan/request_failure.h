#pragma once
// What a failed request means for the user: the exit code and one line that says why.
#include <optional>
#include <string>

#include "scanner_api/rest_request.h"

namespace trevalon_scan {

struct RequestFailure {
  int exitCode = 0;
  std::string message;
};

// Nothing for a success. `what` names the request for the message ("the capabilities request").
// `needJson`: a success whose body is not JSON fails too.
std::optional<RequestFailure> FailureOf(const scanner_api::RestResponse& response, const std::string& what,
                                        bool needJson);

// The error text of a reply without its HTML tags, made safe for the terminal, at most one line.
std::string ReplyErrorText(const scanner_api::RestResponse& response);

}  // namespace trevalon_scan
