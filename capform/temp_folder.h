#pragma once
// A private temporary folder for this process, made on first use and removed with everything
// in it when the process ends. Images handed to the desktop viewer live here.
#include <string>

namespace capform {

class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, made (mode 0700) on first call; "" when it cannot be made.
  const std::string& Path();
  // Writes `bytes` to a file of that name in the folder; the full path, or "" on failure.
  std::string WriteFile(const std::string& fileName, const std::string& bytes);
  void Remove();

  // The process's own folder, removed at exit.
  static TempFolder& ForProcess();

 private:
  std::string path_;
};

}  // namespace capform
