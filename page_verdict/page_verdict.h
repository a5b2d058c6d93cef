#pragma once
// One answer to "is this reply the page?", shared by every program that saves pages: the body's
// framing was met and its bytes are a whole image of a kind the scanner sends. Anything else is
// a failed try, and never becomes a file under a page's name.
#include <cstdint>
#include <string>
#include <string_view>

namespace page_verdict {

// How the transport knew where the body ended.
enum class Framing {
  length,   // Content-Length, met (a shorter body is already a failed transfer)
  chunked,  // chunked transfer coding, its last chunk received
  closed,   // neither: the body ended when the connection closed, which a cut also looks like
};

enum class PageKind { none, jpeg, tiff, pdf };

struct Verdict {
  bool isPage = false;
  PageKind kind = PageKind::none;
  std::uintmax_t bytes = 0;
  std::string why;  // for a reply that is not the page: what was wrong, for logs and diagnostics
};

// Judges a complete body file, reading it in bounded chunks.
Verdict JudgeFile(const std::string& path, Framing framing);
// The same for a body held in memory.
Verdict JudgeBytes(std::string_view body, Framing framing);

const char* FramingName(Framing framing);

}  // namespace page_verdict
