#pragma once
// A profile store that lives only as long as the object: for tests and for checks that must
// not touch the player's file. Reads and writes behave as in the persisted store.
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class MemoryProfileStore final : public ProfileStore {
 public:
  MemoryProfileStore();
  // A key holding the other type reads as absent (0 or "").
  int getInt(const std::string& key) override;
  std::string getString(const std::string& key) override;
  void readString(const std::string& key, std::string& out) override;
  void setInt(const std::string& key, int value) override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) override { return values_.count(key) != 0; }
  std::vector<Entry> all() override;
  void clearAll() override { values_.clear(); }

 private:
  Entry& entryFor(const std::string& key);
  std::map<std::string, Entry> values_;
  // Nodes made up front with room for a key and a text: a key written for the first time in
  // a frame takes one instead of allocating.
  std::vector<std::map<std::string, Entry>::node_type> spareNodes_;
};

}  // namespace platform
