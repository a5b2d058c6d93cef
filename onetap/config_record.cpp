/*
 * Keeps the configuration record behind one mutex that every method takes. The constructor creates
 * the inner "Configuration" object. Set, Get, CopyDefaults and BodyText work on that inner object,
 * while Snapshot and Update see the whole record. Update is the way to make several reads and
 * writes as one step.
 */
#include "onetap/config_record.h"

#include "scanner_api/capabilities.h"

namespace onetap {

ConfigRecord::ConfigRecord() : record_(Json::object({{"Configuration", Json::object()}})) {}

void ConfigRecord::Set(const std::string& key, const Json& value) {
  std::lock_guard lock(mutex_);
  record_["Configuration"][key] = value;
}

Json ConfigRecord::Get(const std::string& key, const Json& defaultValue) const {
  std::lock_guard lock(mutex_);
  const Json& inner = record_["Configuration"];
  auto it = inner.find(key);
  return it == inner.end() ? defaultValue : *it;
}

Json ConfigRecord::Snapshot() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void ConfigRecord::CopyDefaults(const Json& capabilities) {
  Json defaults = scanner_api::GetFromDictionary(capabilities, Json::object(), {"Defaults"});
  // A "Defaults" entry that is not an object leaves the record unchanged.
  if (!defaults.is_object()) return;
  // The capabilities document is not shared state, so the lock is taken only once the record
  // itself is touched.
  std::lock_guard lock(mutex_);
  Json& inner = record_["Configuration"];
  // Existing keys are overwritten, so a value set earlier with the same name is replaced by the
  // default.
  for (auto it = defaults.begin(); it != defaults.end(); ++it) inner[it.key()] = it.value();
}

std::string ConfigRecord::BodyText() const {
  std::lock_guard lock(mutex_);
  return scanner_api::ConfigurationBodyText(record_["Configuration"]);
}

void ConfigRecord::Update(const std::function<void(Json& record)>& fn) {
  std::lock_guard lock(mutex_);
  fn(record_);
}

}  // namespace onetap
