#pragma once
// Decoded TIFF pages, Flate-compressed, held in an unnamed file beside the PDF from the moment
// they are read until the writer copies them in: each page is decoded once, and a page that
// turns out damaged is left out before the document refers to it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "job_pdf/checked_file.h"
#include "job_pdf/tiff_file.h"

namespace job_pdf {

class PageSpool {
 public:
  struct Range {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };

  // The file is made in `folder` when the first page comes.
  explicit PageSpool(std::string folder) : folder_(std::move(folder)) {}

  // Compresses what `decode` hands its sink into the spool. Empty when `decode` fails (what it
  // wrote is dropped again); throws WriteError when the spool itself cannot be written.
  std::optional<Range> Add(const std::function<bool(const TiffFile::RowSink&)>& decode);

  // Drops everything from `offset` on (pages of a file that turned out damaged further on).
  void DropFrom(std::uint64_t offset);
  std::uint64_t End() const { return end_; }

  // -1 before the first page.
  int Descriptor() const { return file_ ? file_->Descriptor() : -1; }

 private:
  void Open();

  std::string folder_;
  std::optional<CheckedFile> file_;
  std::uint64_t end_ = 0;
};

}  // namespace job_pdf
