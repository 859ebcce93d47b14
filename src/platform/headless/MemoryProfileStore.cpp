/*
 * Keeps typed profile values in a sorted map in memory. Reads look a key up without creating it,
 * and check the stored type before using the value. Both setters go through entryFor, which finds
 * the entry or adds one from the spare nodes, and then overwrite type, number and text together,
 * so nothing of an earlier value or of a spare's filler remains.
 */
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

namespace {
constexpr size_t kSpareNodes = 128, kKeyRoom = 48, kTextRoom = 64;
}

MemoryProfileStore::MemoryProfileStore() {
  spareNodes_.reserve(kSpareNodes);
  // A node extracted from a map keeps its allocation after that map is gone. The filler spaces
  // give its strings their capacity, which the later assign calls reuse.
  for (size_t i = 0; i < kSpareNodes; ++i) {
    std::map<std::string, Entry> one;
    std::string key(kKeyRoom, ' ');
    Entry e{std::string(kKeyRoom, ' '), false, 0, std::string(kTextRoom, ' ')};
    one.emplace(std::move(key), std::move(e));
    spareNodes_.push_back(one.extract(one.begin()));
  }
}

MemoryProfileStore::Entry& MemoryProfileStore::entryFor(const std::string& key) {
  auto it = values_.find(key);
  if (it != values_.end()) return it->second;
  // Once the spares are used up, a new key allocates its node as usual.
  if (spareNodes_.empty()) return values_.emplace(key, Entry{key, false, 0, {}}).first->second;
  auto node = std::move(spareNodes_.back());
  spareNodes_.pop_back();
  // The key may be changed only while the node is outside a map, since the map's order depends on
  // it.
  node.key().assign(key);
  node.mapped().key.assign(key);
  return values_.insert(std::move(node)).position->second;
}

void MemoryProfileStore::setInt(const std::string& key, int value) {
  Entry& e = entryFor(key);
  e.isInt = true;
  e.intValue = value;
  e.stringValue.clear();
}

void MemoryProfileStore::setString(const std::string& key, const std::string& value) {
  Entry& e = entryFor(key);
  e.isInt = false;
  e.intValue = 0;
  e.stringValue.assign(value);
}

void MemoryProfileStore::readString(const std::string& key, std::string& out) {
  auto it = values_.find(key);
  if (it != values_.end() && !it->second.isInt) out.assign(it->second.stringValue);
  else out.clear();
}

std::vector<ProfileStore::Entry> MemoryProfileStore::all() {
  std::vector<Entry> entries;
  entries.reserve(values_.size());
  for (const auto& [key, entry] : values_) entries.push_back(entry);
  return entries;
}

}  // namespace platform
