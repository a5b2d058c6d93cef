/*
 * Tells JPEG, TIFF and PDF page files apart by their leading bytes. JPEG is recognised by its
 * start-of-image bytes and TIFF by the byte-order and version header of classic and big TIFF. PDF
 * is recognised by "%PDF-" anywhere in the first kilobyte. Anything else is Unknown with a reason.
 */
#include "job_pdf/page_kind.h"

#include <cstring>
#include <fstream>

namespace job_pdf {

PageKind DetectPageKind(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return PageKind::Unknown;
  }
  // PDF readers accept the header anywhere in the first kilobyte.
  char head[1024];
  in.read(head, sizeof head);
  // A file shorter than the buffer is fine, since n bounds every comparison below.
  const std::size_t n = static_cast<std::size_t>(in.gcount());
  if (n == 0) {
    error = "empty file";
    return PageKind::Unknown;
  }
  const auto starts = [&](const char* magic, std::size_t len) { return n >= len && std::memcmp(head, magic, len) == 0; };
  if (starts("\xFF\xD8\xFF", 3)) return PageKind::Jpeg;
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return PageKind::Tiff;
  for (std::size_t i = 0; i + 5 <= n; ++i) {
    if (std::memcmp(head + i, "%PDF-", 5) == 0) return PageKind::Pdf;
  }
  error = "not a JPEG, TIFF or PDF file";
  return PageKind::Unknown;
}

}  // namespace job_pdf
