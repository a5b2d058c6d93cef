#pragma once
// The text of one log block of the command bench: a request and its reply.
#include <string>

#include "scanner_api/http_transport.h"

namespace probex {

// Two line feeds, the label, URL, status code, status text, headers, encoding and the
// JSON body (or "No JSON Available"); no line feed at the end.
std::string LogBlockText(const std::string& label, const scanner_api::HttpReply& reply);

}  // namespace probex
