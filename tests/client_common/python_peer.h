#pragma once
// Runs python3 as the other side of a file format: a script written to a temp folder,
// started with an argument vector (no shell), its standard output captured.
#include <string>
#include <vector>

namespace probex_test {

// A fresh folder under the system's temp folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct PythonResult {
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

PythonResult RunPython(const TempFolder& folder, const std::string& script, const std::vector<std::string>& args);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace client_common_test
