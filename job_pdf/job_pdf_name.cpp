/*
 * Builds the job PDF's file name from the page-name pattern by expanding "%T", removing each "%d"
 * together with the separators before it, and trimming separators left at the front. JobPdfPath
 * then joins that name to the folder and changes it when it would land on one of the job's own
 * page files.
 */
#include "job_pdf/job_pdf_name.h"

#include <algorithm>
#include <filesystem>

namespace job_pdf {

namespace {

bool IsSeparator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }

}  // namespace

std::string JobPdfFileName(const std::string& pattern, const std::string& timeStamp) {
  std::string name;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // compare with a count of 2 reads only what is left of the pattern, so a lone "%" at the end
    // fails both tests and is copied as text.
    if (pattern.compare(i, 2, "%T") == 0) {
      name += timeStamp;
      ++i;
    } else if (pattern.compare(i, 2, "%d") == 0) {
      while (!name.empty() && IsSeparator(name.back())) name.pop_back();
      ++i;
    } else {
      name += pattern[i];
    }
  }
  // A pattern that starts with the number leaves the separator after it at the front.
  name.erase(0, std::min(name.find_first_not_of("-_. "), name.size()));
  return (name.empty() ? "job" : name) + ".pdf";
}

std::string JobPdfPath(const std::string& folder, const std::string& pattern, const std::string& timeStamp,
                       const std::vector<std::string>& pageFiles) {
  namespace fs = std::filesystem;
  const std::string name = JobPdfFileName(pattern, timeStamp);
  std::string path = (fs::path(folder) / name).string();
  const auto samePlace = [&](const std::string& page) {
    std::error_code ec;
    // Both sides go through weakly_canonical, so differently spelled paths to the same file, such
    // as "./a.pdf" and "a.pdf" in the working folder, compare equal.
    return fs::weakly_canonical(page, ec) == fs::weakly_canonical(path, ec);
  };
  if (std::any_of(pageFiles.begin(), pageFiles.end(), samePlace)) {
    // Cuts the 4 characters of ".pdf" that JobPdfFileName always appends, so "scan.pdf" becomes
    // "scan-job.pdf".
    path = (fs::path(folder) / (name.substr(0, name.size() - 4) + "-job.pdf")).string();
  }
  return path;
}

}  // namespace job_pdf
