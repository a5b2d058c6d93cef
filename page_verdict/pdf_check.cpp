/*
 * Decides whether a body is a whole PDF: it must start with %PDF- and, after trailing white space
 * and NUL bytes are dropped, end with %%EOF within its last 4096 bytes past the header.
 */
#include "page_verdict/format_checks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace page_verdict {

bool LooksLikePdf(ByteSource& body) {
  char head[5];
  return body.Read(0, head, sizeof head) && std::memcmp(head, "%PDF-", 5) == 0;
}

bool WholePdf(ByteSource& body, std::string& why) {
  if (!LooksLikePdf(body)) {
    why = "no %PDF- header";
    return false;
  }
  // The end marker with the white space that may follow it is read from the tail alone.
  const std::uint64_t size = body.Size();
  // The tail never overlaps the five header bytes, and LooksLikePdf has shown they exist; a
  // five-byte body gives an empty tail, so the %%EOF test below fails.
  const std::uint64_t tailSize = std::min<std::uint64_t>(size - 5, 4096);
  std::vector<char> tail(static_cast<std::size_t>(tailSize));
  if (!body.Read(size - tailSize, tail.data(), tail.size())) {
    why = "the PDF cannot be read";
    return false;
  }
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
  std::size_t end = tail.size();
  while (end > 0 && white(tail[end - 1])) --end;
  if (end < 5 || std::memcmp(tail.data() + end - 5, "%%EOF", 5) != 0) {
    why = "the PDF does not end with %%EOF";
    return false;
  }
  return true;
}

}  // namespace page_verdict
