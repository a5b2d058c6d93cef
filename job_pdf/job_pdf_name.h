#pragma once
// Where a job's PDF goes: named from the job's page-name pattern without the page number.
#include <string>
#include <vector>

namespace job_pdf {

// From a page-name pattern in which "%T" stands for the job's time stamp and "%d" for the page
// number: "%T" expanded, each "%d" dropped together with the separators ("-", "_", ".", blank)
// right before it, ".pdf" appended. "image-%T-%d" gives "image-20261216193000.pdf"; a pattern
// that leaves nothing gives "job.pdf".
std::string JobPdfFileName(const std::string& pattern, const std::string& timeStamp);

// `folder` joined with JobPdfFileName; when that is the name of one of the job's own page files
// (a pattern without "%d" and PDF pages), "-job" goes before ".pdf", so no page is replaced.
std::string JobPdfPath(const std::string& folder, const std::string& pattern, const std::string& timeStamp,
                       const std::vector<std::string>& pageFiles);

}  // namespace job_pdf
