#pragma once
// The one HTTP transport of the suite (libcurl). A fresh connection per request;
// failures come back as values, never as exceptions.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "durable_files/file_system_calls.h"
#include "page_verdict/page_verdict.h"

namespace scanner_api {

// Reply headers in the order received; names are compared without regard to case.
class HttpHeaders {
 public:
  void Add(std::string name, std::string value);
  void Clear();
  void AppendToLast(std::string_view more);  // a folded header line continues the last value
  std::optional<std::string> Find(std::string_view name) const;  // first header of that name
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }
  bool Empty() const { return items_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

struct HttpTimeouts {
  long connectMilliseconds = 0;  // 0: no limit
  long stallSeconds = 0;         // no data for this long ends the transfer; 0: no limit
};

// Called once the status line and headers are in: return the path of a file the caller has
// claimed (a part file of the files room) to stream the body into, or "" to keep it in memory.
// The body goes into that file itself and stays there when complete: the caller checks it and
// commits it to its final name.
using BodyFileChooser = std::function<std::string(long status, const HttpHeaders& headers)>;

struct HttpRequest {
  std::string method;               // "GET", "POST", "PUT" or "DELETE"
  std::string url;                  // sent byte for byte as built
  std::optional<std::string> body;  // sent exactly, with no Content-Type; none: Content-Length 0 on POST/PUT/DELETE
  HttpTimeouts timeouts;
  BodyFileChooser bodyFile;         // absent: the body is kept in memory
  durable_files::FileSystemCalls bodyFileCalls;  // how that file is opened and written
};

struct HttpReply {
  // false: no complete reply (refused, unresolvable, time-out, malformed URL, connection
  // dropped mid-body). Then status is 0, body empty and no file is left behind.
  bool received = false;
  std::string failure;                  // curl's reason when !received
  long status = 0;
  HttpHeaders headers;
  std::string body;                     // empty when streamed into a file
  std::optional<std::string> charset;   // charset parameter of Content-Type; none when absent
  std::string url;                      // the URL as requested
  std::string bodyFilePath;             // the complete file the body went into; empty otherwise
  std::string fileError;                // the chosen file could not be written: why (no file is left)
  int fileErrorCode = 0;                // ... and the errno of it (ENOSPC, EROFS ...)
  // How the body's end was known, from the reply headers: chunked, Content-Length, or neither
  // (the connection closed). A body ended by a closed connection may be cut without any sign.
  page_verdict::Framing framing = page_verdict::Framing::closed;
};

// The framing the reply headers declare (HTTP/1.1 and 1.0 alike): Transfer-Encoding chunked,
// else Content-Length, else the closing of the connection.
page_verdict::Framing FramingOf(const HttpHeaders& headers);

// The charset parameter of a Content-Type value, unquoted; none when absent or empty.
std::optional<std::string> CharsetFromContentType(const std::optional<std::string>& contentType);

// curl_global_init, once per process; call from main before any thread starts.
void InitHttpOnce();

HttpReply SendHttp(const HttpRequest& request);

}  // namespace scanner_api
