#pragma once
// The files of one job as the Pages tab lists them: the job PDF first once it is written,
// then the pages by number, whatever order they were saved in.
#include <cstddef>
#include <string>
#include <vector>

namespace page_thumbnails {

struct JobFile {
  bool jobPdf = false;
  long long number = 0;  // the page's image number; 0 for the job PDF
  std::string path;
};

class JobPages {
 public:
  void Clear() { files_.clear(); }
  // Where the page went. A number seen before keeps its place and takes the new path.
  std::size_t AddPage(long long number, std::string path);
  // Where the PDF went: always first. A second PDF replaces the first.
  std::size_t SetJobPdf(std::string path);

  std::size_t Size() const { return files_.size(); }
  bool Empty() const { return files_.empty(); }
  const JobFile& At(std::size_t index) const { return files_[index]; }
  bool HasJobPdf() const { return !files_.empty() && files_.front().jobPdf; }
  std::size_t PageCount() const { return files_.size() - (HasJobPdf() ? 1 : 0); }

 private:
  std::vector<JobFile> files_;
};

}  // namespace page_thumbnails
