#pragma once
// A reply body streamed into a file its caller has already claimed (a part file of the files
// room). The body goes into that path itself and stays there when complete; the caller checks
// it and commits it to its final name. A failed transfer never leaves a partial file behind.
#include <string>
#include <string_view>

#include "durable_files/file_system_calls.h"

namespace scanner_api {

class HttpBodyFile {
 public:
  HttpBodyFile() = default;
  HttpBodyFile(const HttpBodyFile&) = delete;
  HttpBodyFile& operator=(const HttpBodyFile&) = delete;
  ~HttpBodyFile();  // discards an unfinished file

  // Empties the claimed file for writing; false: see Error().
  bool Open(const std::string& path, const durable_files::FileSystemCalls& calls = {});
  bool Write(std::string_view bytes);  // false: see Error(); the file is removed
  bool Finish();                       // closes the complete file; false: see Error(); the file is removed
  void Discard();                      // closes and removes the partial file

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  int ErrorCode() const { return errorCode_; }  // the errno of what failed

 private:
  void Fail(const std::string& what, int code);

  int fd_ = -1;
  std::string path_;
  std::string error_;
  int errorCode_ = 0;
  durable_files::FileSystemCalls calls_;
};

}  // namespace scanner_api
