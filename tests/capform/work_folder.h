/*
 * Switches the process working directory into a unique folder under the system temporary directory
 * for the object's lifetime, then restores the previous directory and deletes the folder with its
 * contents. Write and Read move raw bytes to and from files named inside it.
 */
#pragma once
// A fresh temporary folder per test, made the working folder while the test runs.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace capform_test {

class WorkFolder {
 public:
  WorkFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "capform-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, which is why the pattern is
    // copied into a writable, NUL-terminated buffer.
    path_ = ::mkdtemp(buffer.data());
    std::filesystem::current_path(path_);
  }
  ~WorkFolder() {
    std::error_code ec;
    // The folder is left before it is removed, and the error_code overloads keep the destructor
    // from throwing.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace capform_test
