/*
 * Keeps the job's files in one vector sorted by page number, after an optional leading PDF. Every
 * returned index counts that PDF.
 */
#include "page_thumbnails/job_pages.h"

#include <algorithm>

namespace page_thumbnails {

std::size_t JobPages::AddPage(long long number, std::string path) {
  const auto firstPage = files_.begin() + (HasJobPdf() ? 1 : 0);
  // Pages mostly come in order, so the search ends at once at the back.
  const auto at = std::lower_bound(firstPage, files_.end(), number,
                                   [](const JobFile& file, long long n) { return file.number < n; });
  if (at != files_.end() && at->number == number) {
    at->path = std::move(path);
    return static_cast<std::size_t>(at - files_.begin());
  }
  // Inserting at the lower bound keeps the numbers sorted for the next search.
  const auto placed = files_.insert(at, JobFile{false, number, std::move(path)});
  return static_cast<std::size_t>(placed - files_.begin());
}

std::size_t JobPages::SetJobPdf(std::string path) {
  if (HasJobPdf()) {
    files_.front().path = std::move(path);
  } else {
    // Inserting at the front moves every page's index up by one.
    files_.insert(files_.begin(), JobFile{true, 0, std::move(path)});
  }
  return 0;
}

}  // namespace page_thumbnails
