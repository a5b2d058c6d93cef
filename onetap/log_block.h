#pragma once
// The texts the run panel writes about a reply: its log block and its status-bar text.
#include <string>

#include "scanner_api/http_transport.h"

namespace onetap {

// "\n\n<label>:\nURL:\n..." through "Response Data:\n..." (the log tab adds the last line feed).
// A body that went into a file, or is empty or not JSON, shows as "No JSON Available".
std::string FormatLogBlock(const std::string& label, const scanner_api::HttpReply& reply,
                           const std::string& payload);

// A progress line: a line feed and the text.
std::string FormatProgressLine(const std::string& text);

// "Status:" and the reply status text, whose fallback here is the status code.
std::string StatusResponseText(const scanner_api::HttpReply& reply);

// The session body: {, line feed, "OCPusername":<name as a JSON string>, line feed, }.
std::string SessionBodyText(const std::string& ocpName);

}  // namespace onetap
