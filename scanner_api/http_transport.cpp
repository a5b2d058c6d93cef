#include "scanner_api/http_transport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <mutex>

#include "scanner_api/http_body_file.h"

namespace scanner_api {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> CharsetFromContentType(const std::optional<std::string>& contentType) {
  if (!contentType) return std::nullopt;
  std::string_view rest = *contentType;
  size_t semicolon = rest.find(';');
  while (semicolon != std::string_view::npos) {
    rest = rest.substr(semicolon + 1);
    semicolon = rest.find(';');
    const std::string_view param = Trim(rest.substr(0, semicolon));
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (!EqualsNoCase(Trim(param.substr(0, eq)), "charset")) continue;
    std::string_view value = Trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

namespace {

// State shared with curl's callbacks for one transfer.
struct Transfer {
  const HttpRequest* request = nullptr;
  long status = 0;
  HttpHeaders headers;
  bool headersDone = false;
  std::string body;
  HttpBodyFile file;
  bool toFile = false;
  std::string fileError;
  int fileErrorCode = 0;
  // Stall limit: the last moment anything moved, in either direction.
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  curl_off_t lastUploaded = 0;
  long stallSeconds = 0;
  bool stalled = false;
  CURL* handle = nullptr;
};

// curl's own low-speed check averages over several seconds, so after a burst of data it
// notices a stall late; this ends the transfer once nothing has moved for the limit.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  curl_off_t connected = 0;
  curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected == 0) {
    t->lastActivity = now;  // still connecting: the connect limit applies
    return 0;
  }
  if (uploaded != t->lastUploaded) {
    t->lastUploaded = uploaded;
    t->lastActivity = now;
  }
  if (t->stallSeconds > 0 && now - t->lastActivity >= std::chrono::seconds(t->stallSeconds)) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

// A body kept in memory gets its declared size at once rather than growing by doubling,
// which would hold up to twice the image per download; an absurd size is not trusted.
void ReserveForBody(Transfer& t) {
  const auto length = t.headers.Find("Content-Length");
  if (!length) return;
  const unsigned long long declared = std::strtoull(length->c_str(), nullptr, 10);
  constexpr unsigned long long kMostReserved = 256ull << 20;
  if (declared > 0 && declared <= kMostReserved) t.body.reserve(static_cast<size_t>(declared));
}

// Called once per header line, status lines included; a new status line (after a
// 100 Continue, say) starts the header list again.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  try {
    std::string_view line(data, n);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
      t->headers.Clear();
      t->headersDone = false;
      t->status = 0;
      const size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        long code = 0;
        for (size_t i = sp + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
          code = code * 10 + (line[i] - '0');
        }
        t->status = code;
      }
      return n;
    }
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) {
      if (t->status >= 200 && !t->headersDone) {
        t->headersDone = true;
        if (t->request->bodyFile) {
          const std::string path = t->request->bodyFile(t->status, t->headers);
          if (!path.empty()) {
            t->toFile = true;
            const bool opened = t->file.Open(path, t->request->bodyFileCalls);
            if (!opened) {
              t->fileError = t->file.Error();
              t->fileErrorCode = t->file.ErrorCode();
              return 0;  // aborts the transfer
            }
          }
        }
        if (!t->toFile) ReserveForBody(*t);
      }
      return n;
    }
    if ((line[0] == ' ' || line[0] == '\t') && !t->headers.Empty()) {
      // Obsolete line folding: the continuation belongs to the previous header's value.
      t->headers.AppendToLast(" " + std::string(trimmed));
      return n;
    }
    const size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return n;
    t->headers.Add(std::string(Trim(trimmed.substr(0, colon))), std::string(Trim(trimmed.substr(colon + 1))));
    return n;
  } catch (...) {
    return 0;
  }
}

size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastActivity = std::chrono::steady_clock::now();
  try {
    if (t->toFile) {
      if (!t->file.Write(std::string_view(data, n))) {
        t->fileError = t->file.Error();
        t->fileErrorCode = t->file.ErrorCode();
        return 0;
      }
    } else {
      t->body.append(data, n);
    }
    return n;
  } catch (...) {
    return 0;
  }
}

struct EasyHandle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~EasyHandle() {
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpReply NoReply(const HttpRequest& request, std::string why) {
  HttpReply reply;
  reply.url = request.url;
  reply.failure = std::move(why);
  return reply;
}

}  // namespace

void HttpHeaders::Add(std::string name, std::string value) { items_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::Clear() { items_.clear(); }

void HttpHeaders::AppendToLast(std::string_view more) {
  if (!items_.empty()) items_.back().second.append(more);
}

std::optional<std::string> HttpHeaders::Find(std::string_view name) const {
  for (const auto& [key, value] : items_) {
    if (EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

page_verdict::Framing FramingOf(const HttpHeaders& headers) {
  // A chunked coding wins over a Content-Length sent beside it, as HTTP/1.1 says.
  if (const auto coding = headers.Find("Transfer-Encoding")) {
    std::string lower;
    for (char c : *coding) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("chunked") != std::string::npos) return page_verdict::Framing::chunked;
  }
  if (headers.Find("Content-Length")) return page_verdict::Framing::length;
  return page_verdict::Framing::closed;
}

void InitHttpOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpReply SendHttp(const HttpRequest& request) {
  try {
    InitHttpOnce();
    EasyHandle easy;
    if (!easy.curl) return NoReply(request, "cannot create a transfer");
    CURL* c = easy.curl;

    Transfer transfer;
    transfer.request = &request;
    transfer.handle = c;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Paths go out as built ("/../" is not folded away).
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    // The scanner sits on the local network; no proxy from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBodyData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    if (request.timeouts.connectMilliseconds > 0) {
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeouts.connectMilliseconds);
    }
    if (request.timeouts.stallSeconds > 0) {
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.timeouts.stallSeconds);
      transfer.stallSeconds = request.timeouts.stallSeconds;
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const std::string& method = request.method;
    const bool sendsBody = request.body.has_value() || method != "GET";
    if (sendsBody) {
      // A missing body goes out as an empty one: "Content-Length: 0".
      static const std::string kEmpty;
      const std::string& text = request.body ? *request.body : kEmpty;  // curl reads it during perform
      if (method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
      } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
      }
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, text.c_str());
      // Remove curl's form Content-Type and its "Expect: 100-continue".
      easy.headers = curl_slist_append(easy.headers, "Content-Type:");
      easy.headers = curl_slist_append(easy.headers, "Expect:");
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.headers);
    } else if (method != "GET") {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode code = curl_easy_perform(c);

    HttpReply reply;
    reply.url = request.url;
    if (code == CURLE_OK && transfer.fileError.empty()) {
      if (transfer.toFile && !transfer.file.Finish()) {
        transfer.fileError = transfer.file.Error();
        transfer.fileErrorCode = transfer.file.ErrorCode();
      }
    }
    if (!transfer.fileError.empty()) {
      // The reply came but its body could not be kept: say why, keep what arrived.
      transfer.file.Discard();
      reply.received = true;
      reply.status = transfer.status;
      reply.headers = std::move(transfer.headers);
      reply.charset = CharsetFromContentType(reply.headers.Find("Content-Type"));
      reply.fileError = transfer.fileError;
      reply.fileErrorCode = transfer.fileErrorCode;
      return reply;
    }
    if (code != CURLE_OK) {
      transfer.file.Discard();
      std::string why = transfer.stalled ? "no data for " + std::to_string(transfer.stallSeconds) + " s"
                                         : std::string(curl_easy_strerror(code));
      if (errorBuffer[0] != '\0') why += std::string(": ") + errorBuffer;
      return NoReply(request, std::move(why));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.received = true;
    reply.status = status != 0 ? status : transfer.status;
    // curl itself fails a body shorter than its Content-Length or an unfinished chunked one;
    // only a body ended by a closed connection arrives here unchecked.
    reply.framing = FramingOf(transfer.headers);
    reply.headers = std::move(transfer.headers);
    reply.charset = CharsetFromContentType(reply.headers.Find("Content-Type"));
    if (transfer.toFile) {
      reply.bodyFilePath = transfer.file.Path();
    } else {
      reply.body = std::move(transfer.body);
    }
    return reply;
  } catch (const std::exception& e) {
    return NoReply(request, e.what());
  } catch (...) {
    return NoReply(request, "unexpected failure");
  }
}

}  // namespace scanner_api
