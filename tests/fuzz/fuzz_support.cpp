/*
 * Implements the shared fuzz helpers. A failed check prints its place and aborts. Standard output
 * is redirected to /dev/null once. A text reply is split into status, headers and body, and a key
 * path is walked over nested objects. Scratch paths all lie in one temporary folder that is made
 * on first use and removed at exit.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzz {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

void SilenceStandardOutput() {
  // The static initializer runs only on the first call, so later calls do nothing; the flush sends
  // pending output to the real stdout before it is replaced.
  static const bool done = [] {
    std::fflush(stdout);
    return std::freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)done;
}

scanner_api::HttpReply ReplyFromText(std::string_view text) {
  scanner_api::HttpReply reply;
  reply.received = true;
  size_t pos = 0;
  auto nextLine = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    // Without a final line feed, pos ends one past the text, and the check at the top of the
    // lambda then ends reading.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  };

  std::string_view line;
  if (!nextLine(line)) return reply;
  long status = 0;
  // At most nine leading digits are read, so the value stays below 10^9; "200 OK" gives 200, and a
  // line without a leading digit gives 0.
  for (size_t i = 0; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i) {
    status = status * 10 + (line[i] - '0');
  }
  reply.status = status;

  // Header lines as the transport hands them over: names and values trimmed, a folded
  // line joined to the previous value with one blank, a line without a colon dropped.
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  while (nextLine(line)) {
    if (line.empty()) {
      // The body is the rest of the text, taken as it is with any carriage returns kept; with
      // nothing after the empty line it stays empty.
      if (pos < text.size()) reply.body.assign(text.substr(pos));
      break;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      reply.headers.AppendToLast(" " + std::string(trim(line)));
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    reply.headers.Add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return reply;
}

const scanner_api::Json* WalkKeys(const scanner_api::Json& object, const std::vector<std::string>& keys) {
  const scanner_api::Json* at = &object;
  for (const auto& key : keys) {
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &at->at(key);
  }
  return at;
}

namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "suite-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) CheckFailed("mkdtemp", __FILE__, __LINE__);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string ScratchPath(const std::string& name) {
  // Each call reuses the one folder, so the same name always gives the same path within a process.
  static ScratchFolder folder;
  return (folder.Path() / name).string();
}

}  // namespace fuzz
