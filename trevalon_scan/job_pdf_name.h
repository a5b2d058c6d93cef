#pragma once
// The name of a job's one PDF: the file name pattern without "%d" (and the separator before
// it), "%T" as the job's time stamp, then ".pdf". "image-%T-%d" gives "image-20261216193000.pdf".
#include <string>

namespace trevalon_scan {

// The pattern for the PDF: every "%d" removed with one "-", "_", "." or blank before it;
// "job" when nothing is left.
std::string PdfPattern(const std::string& pagePattern);

// The job's time stamp, read back from the name of one of its pages (made from `pagePattern`);
// "" when the name does not fit the pattern.
std::string StampFromPageName(const std::string& pagePattern, const std::string& pageFileName);

// PdfPattern with "%T" replaced by `stamp`, and ".pdf".
std::string PdfFileName(const std::string& pagePattern, const std::string& stamp);

}  // namespace trevalon_scan
