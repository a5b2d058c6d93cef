#include "probex/bench_log_block.h"

#include "client_common/pretty_print.h"
#include "scanner_api/protocol.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

std::string LogBlockText(const std::string& label, const scanner_api::HttpReply& reply) {
  std::string block = "\n\n" + label + ":\n";
  block += "response.url:\n" + reply.url + "\n";
  block += "response.status_code:\n" + std::to_string(reply.status) + "\n";
  block += "Status Text:\n" + scanner_api::ReplyStatusText(reply.headers, reply.body, "No Status") + "\n";
  block += "response.headers:\n" + PrettyPrintDict(reply.headers) + "\n";
  block += "response.encoding:\n" + (reply.charset ? *reply.charset : std::string("None")) + "\n";
  block += "response.json:\n";
  Json json;
  // A body streamed into a file is not in memory, so it is never shown here.
  if (reply.bodyFilePath.empty() && !reply.body.empty() && scanner_api::TryParseJson(reply.body, json)) {
    block += PrettyPrintDict(json);
  } else {
    block += "No JSON Available";
  }
  return block;
}

}  // namespace probex
