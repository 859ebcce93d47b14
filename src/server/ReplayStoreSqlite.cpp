/*
 * Keeps replays in one SQLite file through a single connection guarded by a mutex. The constructor
 * opens the file, sets its journal mode and creates the schema, closing the handle again if a step
 * fails. Each data method then takes the lock, prepares, binds, steps and finalizes, and only
 * afterwards turns a bad result code into a StoreError, so a failed step leaves no statement open.
 * The function at the end chooses between this store and the PostgreSQL one.
 */
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "server/ReplayStore.h"
#include "server/SqliteStart.h"

namespace server {

namespace {

// The index follows the board query: verdict and day are matched by equality, then each address's
// runs lie together, best score first and lower id on a tie.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS replays(id INTEGER PRIMARY KEY, email TEXT NOT NULL, imei TEXT NOT NULL, "
    "claimed INTEGER NOT NULL, score INTEGER NOT NULL, total INTEGER NOT NULL, frames INTEGER NOT NULL, "
    "verdict TEXT NOT NULL, reason TEXT NOT NULL, time INTEGER NOT NULL, replay BLOB NOT NULL, day TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS replays_verified ON replays(verdict, day, email, score DESC, id);";
constexpr const char* kInsert =
    "INSERT INTO replays(email, imei, claimed, score, total, frames, verdict, reason, time, replay, day) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

class SqliteReplayStore : public ReplayStore {
 public:
  explicit SqliteReplayStore(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually returns a handle even when opening fails. The message belongs to that
      // handle, so it is copied before the close.
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + msg);
    }
    // Another process may hold the file's lock; SQLite retries for up to 5 seconds before
    // reporting SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    try {
      openWhileLocked(
          [&] {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
            exec(kSchema);
          },
          [&](const StoreError&) {
            // Answers true only for lock conflicts, which tells another process holding the file
            // apart from a lasting failure such as an unwritable disk.
            const int code = sqlite3_errcode(db_);
            return code == SQLITE_BUSY || code == SQLITE_LOCKED;
          });
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteReplayStore() override { sqlite3_close(db_); }

  int64_t add(const ReplayRecord& r) override {
    std::lock_guard lock(m_);
    sqlite3_stmt* s = prepare(kInsert);
    text(s, 1, r.email);
    text(s, 2, r.imei);
    sqlite3_bind_int64(s, 3, r.claimed);
    sqlite3_bind_int64(s, 4, r.score);
    sqlite3_bind_int64(s, 5, r.total);
    sqlite3_bind_int64(s, 6, r.frames);
    text(s, 7, r.verdict);
    text(s, 8, r.reason);
    sqlite3_bind_int64(s, 9, r.time);
    // An empty replay is stored as a zero-length blob, not NULL, because data() is never null; the
    // NOT NULL column accepts it.
    sqlite3_bind_blob(s, 10, r.bytes.data(), static_cast<int>(r.bytes.size()), SQLITE_TRANSIENT);
    text(s, 11, r.day);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw error();
    // This is the connection's latest insert, so it must be read while the lock is still held, or
    // another thread's add could change it.
    return sqlite3_last_insert_rowid(db_);
  }

  std::vector<VerifiedBest> top(int64_t offset, int64_t count, const std::string& imei, const std::string& day) override {
    std::lock_guard lock(m_);
    // Each address is cut down to its one best run before LIMIT and OFFSET apply, so pages count
    // addresses, not runs: offset 10 and count 5 give places 11 to 15. An empty day selects the
    // normal runs.
    sqlite3_stmt* s = prepare(
        "SELECT email, score, time, id, EXISTS(SELECT 1 FROM replays d WHERE d.email = b.email AND d.imei = ?3) "
        "FROM (SELECT email, score, time, id, ROW_NUMBER() OVER (PARTITION BY email ORDER BY score DESC, id) AS n "
        "FROM replays WHERE verdict = 'verified' AND day = ?4) AS b WHERE n = 1 ORDER BY score DESC, id LIMIT ?2 OFFSET ?1");
    sqlite3_bind_int64(s, 1, offset);
    sqlite3_bind_int64(s, 2, count);
    text(s, 3, imei);
    text(s, 4, day);
    std::vector<VerifiedBest> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      VerifiedBest v;
      v.best.email = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      v.best.score = sqlite3_column_int64(s, 1);
      v.best.time = sqlite3_column_int64(s, 2);
      v.replayId = sqlite3_column_int64(s, 3);
      v.best.ownDevice = sqlite3_column_int(s, 4) != 0;
      out.push_back(std::move(v));
    }
    sqlite3_finalize(s);
    // The loop ends on any code other than a row; only SQLITE_DONE means the list is complete, so
    // a partial board is not returned.
    if (rc != SQLITE_DONE) throw error();
    return out;
  }

  int64_t keepTopOfDaysBefore(const std::string& day, int64_t keep) override {
    std::lock_guard lock(m_);
    // Dates written YYYY-MM-DD sort as text in calendar order, so a plain < finds the older days.
    // The inner ranking leaves one run per address and day, the outer one ranks those within the
    // day, and rows outside the first ?2 are deleted, unverified ones included.
    sqlite3_stmt* s = prepare(
        "DELETE FROM replays WHERE day <> '' AND day < ?1 AND id NOT IN (SELECT id FROM (SELECT id, "
        "ROW_NUMBER() OVER (PARTITION BY day ORDER BY score DESC, id) AS r FROM (SELECT id, day, score, "
        "ROW_NUMBER() OVER (PARTITION BY day, email ORDER BY score DESC, id) AS n FROM replays "
        "WHERE verdict = 'verified' AND day <> '' AND day < ?1) AS b WHERE n = 1) AS t WHERE r <= ?2)");
    text(s, 1, day);
    sqlite3_bind_int64(s, 2, keep);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw error();
    // Counts the rows of the latest DELETE on this connection, so it too relies on the lock.
    return sqlite3_changes64(db_);
  }

  bool get(int64_t id, std::string& bytes) override {
    std::lock_guard lock(m_);
    sqlite3_stmt* s = prepare("SELECT replay FROM replays WHERE id = ?1");
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    const bool found = rc == SQLITE_ROW;
    if (found) {
      // The blob pointer belongs to the statement and dies with sqlite3_finalize, so the bytes are
      // copied out first.
      const void* p = sqlite3_column_blob(s, 0);
      bytes.assign(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw error();
    return found;
  }

  std::string describe() const override { return path_; }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      // Copied before sqlite3_free releases the text it comes from.
      const std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError("SQLite: " + msg);
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) throw error();
    return s;
  }
  static void text(sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string need not outlive the
    // bind.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  // sqlite3_errmsg describes the connection's most recent call, so this must be called under the
  // lock, before any other use of db_.
  StoreError error() const { return StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_)); }

  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex m_;
};

}  // namespace

std::unique_ptr<ReplayStore> openSqliteReplayStore(const std::string& path) {
  return std::make_unique<SqliteReplayStore>(path);
}

std::unique_ptr<ReplayStore> openReplayStore(const std::string& database, const std::string& sqlitePath) {
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
    return openPostgresReplayStore(database);
  // SQLite is chosen only when no database is named. Any other scheme throws, so a mistyped
  // address cannot quietly send replays to a local file.
  if (!database.empty()) throw StoreError("the database must be a postgresql:// address");
  return openSqliteReplayStore(sqlitePath);
}

}  // namespace server
