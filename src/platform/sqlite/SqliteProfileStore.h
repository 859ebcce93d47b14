#pragma once
// The persisted profile: one SQLite file, one row per key. Every write is its own
// transaction, committed before the call returns, so a value written survives the process
// being killed right afterwards.
#include <memory>
#include <string>

#include "platform/Platform.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// $XDG_DATA_HOME/velmora/profile.db, or ~/.local/share/velmora/profile.db when
// XDG_DATA_HOME is unset, empty or not an absolute path.
std::string defaultProfilePath();

class SqliteProfileStore final : public ProfileStore {
 public:
  // Opens the profile at `path`, creating it (and its directories) if missing. A file that is
  // not a Velmora profile is never written to: it is renamed to "<path>.corrupt-<time>" with
  // its -wal/-shm companions, `message` tells what happened, and a fresh profile starts.
  // Returns null, with the reason in `message`, when the profile cannot be used at all.
  // `message` is left empty when nothing noteworthy happened.
  static std::unique_ptr<SqliteProfileStore> open(const std::string& path, std::string& message);

  ~SqliteProfileStore() override;
  SqliteProfileStore(const SqliteProfileStore&) = delete;
  SqliteProfileStore& operator=(const SqliteProfileStore&) = delete;

  // A key holding the other type reads as absent (0 or "").
  int getInt(const std::string& key) override;
  std::string getString(const std::string& key) override;
  // Writing either type replaces whatever the key held.
  void setInt(const std::string& key, int value) override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) override;
  std::vector<Entry> all() override;
  void clearAll() override;

  const std::string& path() const { return path_; }

 private:
  SqliteProfileStore(std::string path, sqlite3* db);
  bool prepareAll(std::string& error);
  // Runs a statement that returns no rows; false (and a log line) on failure.
  bool step(sqlite3_stmt* stmt, const char* what, const std::string& key);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* has_ = nullptr;
  sqlite3_stmt* putInt_ = nullptr;
  sqlite3_stmt* putText_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
};

}  // namespace platform
