#pragma once
// Files the job PDF writes: every write, flush, sync and close is checked, so a file cut short
// by a full disk, a size limit or an I/O error is never taken for a complete one.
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
  // Creates or truncates `path` for writing; never follows a symbolic link put in its place.
  static CheckedFile Create(const std::string& path);
  // An already open descriptor, owned from now on; `name` is what errors call it.
  CheckedFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  CheckedFile(CheckedFile&& other) noexcept;
  CheckedFile& operator=(CheckedFile&&) = delete;
  ~CheckedFile();

  void Write(const unsigned char* data, std::size_t size);
  void Sync();
  void Close();
  int Descriptor() const { return fd_; }
  const std::string& Name() const { return name_; }

 private:
  [[noreturn]] void Fail(const char* what, int error) const;

  int fd_ = -1;
  std::string name_;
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

// Renames `from` over `to` and syncs their folder so that the new name survives a crash.
// False with `error` set when the rename fails.
bool RenameDurably(const std::string& from, const std::string& to, std::string& error);

}  // namespace job_pdf
