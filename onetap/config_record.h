#pragma once
// The configuration record {"Configuration": {...}} that the job sends. The controls write
// it on the UI thread while the worker may be serialising it, so every access takes one lock.
#include <functional>
#include <mutex>
#include <string>

#include "scanner_api/json_text.h"

namespace onetap {

using scanner_api::Json;

class ConfigRecord {
 public:
  ConfigRecord();

  // Adds or overwrites one setting of the inner map (keys are never removed).
  void Set(const std::string& key, const Json& value);
  // The setting, or `defaultValue` when it is missing.
  Json Get(const std::string& key, const Json& defaultValue) const;
  // A copy of the whole record.
  Json Snapshot() const;
  // Every member of the document's "Defaults" into the inner map, in document order.
  void CopyDefaults(const Json& capabilities);
  // The request body of the configuration, made under the lock.
  std::string BodyText() const;
  // Several steps under the one lock (fn gets the whole record).
  void Update(const std::function<void(Json& record)>& fn);

 private:
  mutable std::mutex mutex_;
  Json record_;
};

}  // namespace onetap
