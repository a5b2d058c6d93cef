/*
 * Gives a Verdict on a received body held in a file or in memory. Both entry points wrap the body
 * in a ByteSource and share Judge. Judge picks the format from the first bytes, runs that format's
 * whole-image check, and sets isPage only when the check passes. Otherwise it keeps the check's
 * reason.
 */
#include "page_verdict/page_verdict.h"

#include "page_verdict/byte_source.h"
#include "page_verdict/format_checks.h"

namespace page_verdict {
namespace {

Verdict Judge(ByteSource& body, Framing framing) {
  Verdict verdict;
  if (!body.Ok()) {
    verdict.why = "the body cannot be read";
    return verdict;
  }
  verdict.bytes = body.Size();
  if (verdict.bytes == 0) {
    verdict.why = "the body is empty";
    return verdict;
  }
  // Each format's whole-image check includes its own end, which is what makes a body ended by a
  // closed connection trustworthy: a cut there looks complete to the transport.
  bool whole = false;
  // The tests run in order, JPEG, then TIFF, then PDF, and the first match decides which
  // whole-image check runs.
  if (LooksLikeJpeg(body)) {
    verdict.kind = PageKind::jpeg;
    whole = WholeJpeg(body, verdict.why);
  } else if (LooksLikeTiff(body)) {
    verdict.kind = PageKind::tiff;
    whole = WholeTiff(body, verdict.why);
  } else if (LooksLikePdf(body)) {
    verdict.kind = PageKind::pdf;
    whole = WholePdf(body, verdict.why);
  } else {
    verdict.why = "not a JPEG, TIFF or PDF image";
    return verdict;
  }
  // The note is added only when the check failed on a body whose end was marked by the connection
  // closing.
  if (!whole && framing == Framing::closed) verdict.why += " (the connection closed before the image's end)";
  verdict.isPage = whole;
  // Ensures a passing body has an empty reason.
  if (whole) verdict.why.clear();
  return verdict;
}

}  // namespace

Verdict JudgeFile(const std::string& path, Framing framing) {
  ByteSource body(path);
  return Judge(body, framing);
}

Verdict JudgeBytes(std::string_view bytes, Framing framing) {
  ByteSource body(bytes);
  return Judge(body, framing);
}

const char* FramingName(Framing framing) {
  switch (framing) {
    case Framing::length: return "Content-Length";
    case Framing::chunked: return "chunked";
    case Framing::closed: return "closed connection";
  }
  // Returned for a value outside the three enumerators.
  return "";
}

}  // namespace page_verdict
