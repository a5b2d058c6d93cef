// The indented printer of Probex and Onetap: over any JSON reply, over reply headers, over a
// top-level text, and its layout stage over raw text. The layout only ever adds line feeds
// and indent blanks to its (rewritten) input, which is what is checked here.
#include <string>
#include <string_view>

#include "client_common/pretty_print.h"
#include "tests/fuzz/fuzz_support.h"

using scanner_api::Json;

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string WithoutBlanksAndLineFeeds(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

void CheckLayout(const std::string& printable, const std::string& laidOut) {
  std::string rewritten = ReplaceAll(printable, "u'", "'");
  rewritten = ReplaceAll(rewritten, "], ", "],");
  rewritten = ReplaceAll(rewritten, "}, ", "},");
  FUZZ_CHECK(WithoutBlanksAndLineFeeds(laidOut) == WithoutBlanksAndLineFeeds(rewritten));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::AsText(data, size));
  CheckLayout(text, client_common::LayOutPrintable(text));

  // "No JSON Data Available" and any other top-level text print as themselves, laid out.
  FUZZ_CHECK(client_common::PrettyPrintDict(Json(text)) == client_common::LayOutPrintable(text));

  Json document;
  if (scanner_api::TryParseJson(text, document)) {
    CheckLayout(client_common::PrintableForm(document), client_common::PrettyPrintDict(document));
  }

  const scanner_api::HttpReply reply = fuzz::ReplyFromText(text);
  const std::string printable = client_common::PrintableForm(reply.headers);
  FUZZ_CHECK(printable.front() == '{' && printable.back() == '}');
  CheckLayout(printable, client_common::PrettyPrintDict(reply.headers));
  return 0;
}
