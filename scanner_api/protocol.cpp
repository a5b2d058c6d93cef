#include "scanner_api/protocol.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "scanner_api/outside_text.h"

namespace scanner_api {
namespace {

std::string ToLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The text between the last "Status:" of the first line that has a "<" after it and
// the first "<" after that "Status:"; none when no such "Status:" exists.
std::optional<std::string> FirstLineStatus(std::string_view body) {
  static constexpr std::string_view kKey = "Status:";
  const std::string_view line = body.substr(0, body.find('\n'));
  // The last "Status:" with a "<" after it is the last one that ends before the line's
  // last "<"; finding it directly keeps a long line of repeated keys linear.
  const size_t lastLt = line.rfind('<');
  if (lastLt == std::string_view::npos || lastLt < kKey.size()) return std::nullopt;
  const size_t at = line.rfind(kKey, lastLt - kKey.size());
  if (at == std::string_view::npos) return std::nullopt;
  const size_t from = at + kKey.size();
  return std::string(line.substr(from, line.find('<', from) - from));
}

}  // namespace

std::string ScannerErrorText(long long errorNum) {
  if (errorNum >= 0 && errorNum < static_cast<long long>(STATUS_CODE_LIST.size())) {
    return STATUS_CODE_LIST[static_cast<size_t>(errorNum)];
  }
  return "Unknown error " + std::to_string(errorNum);
}

bool IsCapformSuccess(long status) { return status >= 200 && status <= 299; }

bool IsExactSuccess(long status) { return status == 200; }

std::string ImageExtensionFromContentType(const std::optional<std::string>& contentType) {
  if (!contentType) return "tif";
  const std::string lower = ToLower(*contentType);
  if (lower.find("jpeg") != std::string::npos) return "jpg";
  if (lower.find("pdf") != std::string::npos) return "pdf";
  return "tif";
}

bool DeclaresTextOrJson(const std::optional<std::string>& contentType) {
  if (!contentType) return false;
  std::string type = ToLower(*contentType);
  type.erase(0, type.find_first_not_of(" \t"));
  return type.rfind("text/", 0) == 0 || type.find("json") != std::string::npos;
}

std::string ReplyStatusText(const HttpHeaders& headers, std::string_view body, const std::string& fallback) {
  if (auto status = headers.Find("Status")) {
    return DropLastCharacters(*status, 24);  // characters, so a non-ASCII text is never cut inside one
  }
  if (auto xStatus = headers.Find("X-Status")) return *xStatus;
  if (!body.empty()) {
    if (auto fromBody = FirstLineStatus(body)) return *fromBody;
  }
  return fallback;
}

bool IsDottedIPv4(std::string_view text) {
  int groups = 0;
  size_t i = 0;
  while (true) {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) return false;
    ++groups;
    if (i == text.size()) return groups == 4;
    if (text[i] != '.' || groups == 4) return false;
    ++i;
  }
}

std::string DotForDomain(std::string_view domain) { return domain.empty() ? "" : "."; }

std::string TimeStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &local);
  return std::string(buffer, n);
}

}  // namespace scanner_api
