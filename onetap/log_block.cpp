/*
 * Builds the texts written about scanner replies. FormatLogBlock lays out one labelled block per
 * request, StatusResponseText gives the status bar's text, and SessionBodyText gives the session
 * request body.
 */
#include "onetap/log_block.h"

#include "client_common/pretty_print.h"
#include "scanner_api/json_text.h"
#include "scanner_api/protocol.h"

namespace onetap {

std::string FormatLogBlock(const std::string& label, const scanner_api::HttpReply& reply,
                           const std::string& payload) {
  std::string data = "No JSON Available";
  scanner_api::Json json;
  // Only a body held in memory is parsed. A reply whose body went to a file keeps the fallback
  // text, even when its in-memory body is not empty.
  if (reply.bodyFilePath.empty() && !reply.body.empty() &&
      scanner_api::TryParseJson(reply.body, json))
    data = client_common::PrettyPrintDict(json);
  std::string block;
  block += "\n\n" + label + ":\n";
  block += "URL:\n" + reply.url + "\n";
  block += "Payload:\n" + payload + "\n";
  block += "Status Code:\n" + std::to_string(reply.status) + "\n";
  block += "Status Text:\n" + scanner_api::ReplyStatusText(reply.headers, reply.body, "No Status") + "\n";
  block += "Response Headers:\n" + client_common::PrettyPrintDict(reply.headers) + "\n";
  // A reply without a known charset shows "None".
  block += "Response Encoding:\n" + reply.charset.value_or("None") + "\n";
  block += "Response Data:\n" + data;
  return block;
}

std::string FormatProgressLine(const std::string& text) { return "\n" + text; }

std::string StatusResponseText(const scanner_api::HttpReply& reply) {
  return "Status:" + scanner_api::ReplyStatusText(reply.headers, reply.body, std::to_string(reply.status));
}

std::string SessionBodyText(const std::string& ocpName) {
  // Quotation marks, backslashes and control characters escaped; other characters as they are.
  std::string name = scanner_api::Json(ocpName).dump(-1, ' ', false, scanner_api::Json::error_handler_t::replace);
  return "{\n\"OCPusername\":" + name + "\n}";
}

}  // namespace onetap
