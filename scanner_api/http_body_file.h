#pragma once
// A reply body streamed into PATH.part and renamed over PATH once complete, so that a
// failed transfer never leaves a partial file behind.
#include <cstdio>
#include <string>
#include <string_view>

namespace scanner_api {

class HttpBodyFile {
 public:
  HttpBodyFile() = default;
  HttpBodyFile(const HttpBodyFile&) = delete;
  HttpBodyFile& operator=(const HttpBodyFile&) = delete;
  ~HttpBodyFile();  // discards an unfinished file

  bool Open(const std::string& path);      // false: see Error()
  bool OpenAsIs(const std::string& path);  // writes PATH itself; Commit leaves it there
  bool Write(std::string_view bytes);      // false: see Error()
  bool Commit();                           // close and rename into place; false: see Error()
  void Discard();                          // close and remove the partial file

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  void Fail(const std::string& what);
  bool OpenFile();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string partPath_;
  std::string error_;
};

}  // namespace scanner_api
