#pragma once
// What a page file holds, told by its first bytes: the name a page was saved under says
// what the scanner declared, not necessarily what it sent.
#include <string>

namespace job_pdf {

enum class PageKind { Jpeg, Tiff, Pdf, Unknown };

// Unknown with `error` set when the file cannot be read or is none of the three.
PageKind DetectPageKind(const std::string& path, std::string& error);

}  // namespace job_pdf
