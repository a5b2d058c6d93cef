#pragma once
// Files the job PDF writes: every write is checked, so a file cut short by a full disk, a size
// limit or an I/O error is never taken for a complete one. (The PDF's own file is a part file of
// the files room, which checks its sync, close and rename.)
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <qpdf/Pipeline.hh>

namespace job_pdf {

// Any failure to write, sync or close a file the PDF depends on; names the file and the cause.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open file descriptor that throws WriteError on any failure.
class CheckedFile {
 public:
  // An already open descriptor; `name` is what errors call it. Owned from now on unless `owned`
  // is false (a part file of the files room, which syncs and closes it when it commits it).
  CheckedFile(int fd, std::string name, bool owned = true) : fd_(fd), name_(std::move(name)), owned_(owned) {}
  CheckedFile(CheckedFile&& other) noexcept;
  CheckedFile& operator=(CheckedFile&&) = delete;
  ~CheckedFile();

  void Write(const unsigned char* data, std::size_t size);
  int Descriptor() const { return fd_; }
  const std::string& Name() const { return name_; }

 private:
  [[noreturn]] void Fail(const char* what, int error) const;

  int fd_ = -1;
  std::string name_;
  bool owned_ = true;
};

// The end of a pipeline: collects small writes into larger ones for a CheckedFile. finish()
// flushes; the file stays open. Nothing is thrown from here, as the PDF writer finishes its
// pipelines in destructors: the first failure is kept, everything after it dropped, and
// Check() throws it once the writer is done.
class FileSink : public Pipeline {
 public:
  explicit FileSink(CheckedFile& file);
  void write(unsigned char const* data, size_t size) override;
  void finish() override;
  // Throws the first failure again, if there was one.
  void Check() const;

 private:
  template <typename Step>
  void Guarded(Step step);

  CheckedFile& file_;
  std::vector<unsigned char> buffer_;
  std::string failure_;
};

}  // namespace job_pdf
