#include "platform/headless/MemoryProfileStore.h"

namespace platform {

int MemoryProfileStore::getInt(const std::string& key) {
  auto it = values_.find(key);
  return it != values_.end() && it->second.isInt ? it->second.intValue : 0;
}

std::string MemoryProfileStore::getString(const std::string& key) {
  auto it = values_.find(key);
  return it != values_.end() && !it->second.isInt ? it->second.stringValue : std::string();
}

void MemoryProfileStore::setInt(const std::string& key, int value) { values_[key] = {key, true, value, {}}; }

void MemoryProfileStore::setString(const std::string& key, const std::string& value) {
  values_[key] = {key, false, 0, value};
}

std::vector<ProfileStore::Entry> MemoryProfileStore::all() {
  std::vector<Entry> entries;
  entries.reserve(values_.size());
  for (const auto& [key, entry] : values_) entries.push_back(entry);
  return entries;
}

}  // namespace platform
