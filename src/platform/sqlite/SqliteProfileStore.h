#pragma once
// The persisted profile: one SQLite file, one row per key. Every write is its own
// transaction, committed before the call returns, so a value written survives the process
// being killed right afterwards.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// One change to the profile, as a batch of them is committed.
struct ProfileWrite {
  enum class Op { Int, Text, Clear } op;
  std::string key;
  int intValue = 0;
  std::string text;
};

// $XDG_DATA_HOME/velmora/profile.db, or ~/.local/share/velmora/profile.db when
// XDG_DATA_HOME is unset, empty or not an absolute path (engine/BaseDirs.h). Empty, with the
// message to show in `error`, when there is no home to put it in.
std::string defaultProfilePath(std::string& error);

class SqliteProfileStore final : public ProfileStore {
 public:
  // Opens the profile at `path`, creating it (and its directories) if missing. A file that is
  // not a Velmora profile is never written to: it is renamed to "<path>.corrupt-<time>" with
  // its -wal/-shm companions, `message` tells what happened, and a fresh profile starts.
  // Returns null, with the reason in `message`, when the profile cannot be used at all.
  // `message` is left empty when nothing noteworthy happened.
  // Only a regular file (or a symbolic link to one) is ever opened; anything else at the path is
  // refused and left alone. Only a file that SQLite reads and finds not to be a profile, or
  // reports as corrupt, is moved aside: any other failure (no space, no permission, too many
  // open files, a lock) leaves the file untouched and names the cause.
  static std::unique_ptr<SqliteProfileStore> open(const std::string& path, std::string& message);
  // Another connection to a profile that open() has accepted, for a writer of its own; null with
  // the cause in `error`.
  static std::unique_ptr<SqliteProfileStore> connect(const std::string& path, std::string& error);

  ~SqliteProfileStore() override;
  SqliteProfileStore(const SqliteProfileStore&) = delete;
  SqliteProfileStore& operator=(const SqliteProfileStore&) = delete;

  // A key holding the other type reads as absent (0 or "").
  int getInt(const std::string& key) override;
  std::string getString(const std::string& key) override;
  void readString(const std::string& key, std::string& out) override;
  // Writing either type replaces whatever the key held.
  void setInt(const std::string& key, int value) override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) override;
  // An integer another tool stored outside 32 bits reads as the nearest bound (logged once);
  // all() lists such values in problems().
  std::vector<Entry> all() override;
  void clearAll() override;
  // The writes between these are one transaction: all of them are kept, or none.
  void beginBatch() override;
  void endBatch() override;

  // Commits `writes` in order in one transaction; false with the cause, and nothing kept.
  bool write(const std::vector<ProfileWrite>& writes, std::string& error);
  // Why the last transaction failed; "" when it was kept.
  const std::string& lastError() const { return lastError_; }
  // What the last all() found wrong with stored values.
  const std::vector<std::string>& problems() const { return problems_; }
  const std::string& path() const { return path_; }

  // For tests: called before each write with its key (empty for a clear); a non-zero SQLite
  // result code fails that write as if SQLite had returned it. Empty hook: none.
  static void setFaultHook(std::function<int(const std::string& key)> hook);

 private:
  SqliteProfileStore(std::string path, sqlite3* db);
  bool prepareAll(std::string& error);
  bool run(const char* sql, std::string& error);
  bool put(const ProfileWrite& w, std::string& error);
  void record(const ProfileWrite& w);

  int depth_ = 0;
  bool quiet_ = false;
  std::string batchError_, lastError_;
  std::vector<std::string> problems_;
  std::set<std::string> reported_;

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
