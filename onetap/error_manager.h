#pragma once
// Error texts of failed image steps, filed by operation and return code.
// Codes grow over the whole run of the program and are never reused; 0 means success.
#include <map>
#include <mutex>
#include <string>

namespace onetap {

class ErrorManager {
 public:
  int GetNextReturnCode();
  void SetErrorString(const std::string& operation, int code, const std::string& text);
  // The stored text; empty when nothing was stored under that name and code.
  std::string GetErrorString(const std::string& operation, int code) const;

 private:
  mutable std::mutex mutex_;
  int counter_ = 0;
  std::map<std::string, std::map<int, std::string>> errors_;
};

}  // namespace onetap
