#pragma once
// The profile store as game code uses it: read when needed, written at once.
#include <string>

#include "platform/Platform.h"

namespace platform {

struct Profile {
  static int GetInt(const std::string& key) { return Services::profile ? Services::profile->getInt(key) : 0; }
  static std::string GetString(const std::string& key) {
    return Services::profile ? Services::profile->getString(key) : std::string();
  }
  // GetString into a kept string: reading in a frame allocates nothing.
  static void ReadString(const std::string& key, std::string& out) {
    if (Services::profile) Services::profile->readString(key, out);
    else out.clear();
  }
  static void SetInt(const std::string& key, int v) {
    if (Services::profile) Services::profile->setInt(key, v);
  }
  static void SetString(const std::string& key, const std::string& v) {
    if (Services::profile) Services::profile->setString(key, v);
  }
  static bool HasKey(const std::string& key) { return Services::profile && Services::profile->hasKey(key); }
  static std::string SaveProblem() { return Services::profile ? Services::profile->saveProblem() : std::string(); }

  // The writes made while one is alive are kept together or not at all.
  class Batch {
   public:
    Batch() : store_(Services::profile) {
      if (store_) store_->beginBatch();
    }
    ~Batch() {
      if (store_) store_->endBatch();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ProfileStore* store_;
  };
};

}  // namespace platform
