#pragma once
// The texts the bench shows when a request gets no usable reply.
#include <string>

namespace probex {

inline constexpr const char* CONNECTION_FAILURE_TEXT =
    "No response from scanner. Verify Scanner Name, IP address and Network Connection";
inline constexpr const char* CONNECTION_FAILURE_TITLE = "Connection Failure!";

// A 200 reply that lacks what a button reads: "Unexpected reply to LABEL: WHAT".
inline std::string UnexpectedReplyText(const std::string& label, const std::string& what) {
  return "Unexpected reply to " + label + ": " + what;
}

}  // namespace probex
