#pragma once
// The small HTML error pages a web device sends with a 4xx or 5xx status.
#include <string>

#include "simulator/reply.h"

namespace sim {

std::string HtmlEscape(const std::string& text);

// The reason phrase of an HTTP status ("Not Found"); "Error" when unknown.
std::string ReasonPhrase(int status);

// A one-line page whose first line carries "Status: <message><", so clients that read the
// status text from the body find the message.
std::string HtmlErrorPage(int status, const std::string& message);

Reply ErrorReply(int status, const std::string& message);

}  // namespace sim
