/*
 * Hands out return codes from one counter and files error texts by operation name and code, all
 * under one mutex.
 */
#include "onetap/error_manager.h"

namespace onetap {

int ErrorManager::GetNextReturnCode() {
  std::lock_guard lock(mutex_);
  // Pre-increment, so the first code handed out is 1.
  return ++counter_;
}

void ErrorManager::SetErrorString(const std::string& operation, int code, const std::string& text) {
  std::lock_guard lock(mutex_);
  errors_[operation][code] = text;
}

std::string ErrorManager::GetErrorString(const std::string& operation, int code) const {
  std::lock_guard lock(mutex_);
  auto byName = errors_.find(operation);
  // An unknown operation and an unknown code both give the empty string.
  if (byName == errors_.end()) return {};
  auto byCode = byName->second.find(code);
  return byCode == byName->second.end() ? std::string() : byCode->second;
}

}  // namespace onetap
