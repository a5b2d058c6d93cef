// The reply status text of Probex and Onetap (headers and body of any reply), the image
// type from Content-Type, and the log blocks and status-bar texts built from a reply.
// The status text is compared with a model of the rule written here: the "Status" header
// less its last 24 characters (code points), else "X-Status", else the regular expression ".*Status:(.*?)<"
// anchored at the start of the body, "." matching anything but a line feed.
#include <optional>
#include <string>
#include <string_view>

#include "probex/bench_log_block.h"
#include "scanner_api/outside_text.h"
#include "scanner_api/protocol.h"
#include "tests/fuzz/fuzz_support.h"
#ifdef FUZZ_WITH_ONETAP
#include "onetap/log_block.h"
#endif

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> FirstHeader(const scanner_api::HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers.Items()) {
    if (SameNameIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

// Greedy ".*" backs off from the end of the first line: the last "Status:" that has a "<"
// somewhere after it wins, and the lazy group stops at the first "<".
std::optional<std::string> BodyMatch(std::string_view body) {
  const std::string_view line = body.substr(0, body.find('\n'));
  const std::string_view key = "Status:";
  for (std::size_t start = line.size() + 1; start-- > 0;) {
    if (line.substr(start, key.size()) != key) continue;
    const std::size_t lt = line.find('<', start + key.size());
    if (lt != std::string_view::npos) return std::string(line.substr(start + key.size(), lt - start - key.size()));
  }
  return std::nullopt;
}

std::string ModelStatusText(const scanner_api::HttpReply& reply, const std::string& fallback) {
  if (auto status = FirstHeader(reply.headers, "Status")) {
    // 24 characters of the value as read by the text rule: a character starts at every byte
    // that is not a UTF-8 continuation byte.
    const std::string text = scanner_api::TextFromOutside(*status);
    std::size_t cut = text.size();
    for (int dropped = 0; dropped < 24 && cut > 0; ++dropped) {
      do --cut;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80);
    }
    return text.substr(0, cut);
  }
  if (auto xStatus = FirstHeader(reply.headers, "X-Status")) return *xStatus;
  if (auto match = BodyMatch(reply.body)) return *match;
  return fallback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const scanner_api::HttpReply reply = fuzz::ReplyFromText(fuzz::AsText(data, size));
  const std::string fallback = "\x01" "fallback";
  FUZZ_CHECK(scanner_api::ReplyStatusText(reply.headers, reply.body, fallback) == ModelStatusText(reply, fallback));

  const std::string extension = scanner_api::ImageExtensionFromContentType(reply.headers.Find("Content-Type"));
  FUZZ_CHECK(extension == "jpg" || extension == "pdf" || extension == "tif");

  const std::string block = probex::LogBlockText("Get Status", reply);
  FUZZ_CHECK(block.rfind("\n\nGet Status:\n", 0) == 0);
#ifdef FUZZ_WITH_ONETAP
  FUZZ_CHECK(onetap::StatusResponseText(reply).rfind("Status:", 0) == 0);
  FUZZ_CHECK(onetap::FormatLogBlock("Get Status (GET)", reply, "None").rfind("\n\nGet Status (GET):\n", 0) == 0);
#endif
  return 0;
}
