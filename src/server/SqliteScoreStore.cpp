/*
 * Keeps posted scores in one SQLite database file. add() writes a post to the scores table and, in
 * the same transaction, raises that e-mail's row in the best table, so top() and bestOf() read
 * ready-made bests instead of scanning the history. The constructor opens the file, creates the
 * schema and prepares five statements, which the public methods reuse under one mutex.
 * openScoreStore() chooses between this store and PostgreSQL by the database address.
 */
#include <sqlite3.h>

#include <mutex>

#include "server/ScoreStore.h"

namespace server {

namespace {

// id is SQLite's own row number, so the INSERT leaves it out. scores_email_imei serves top()'s
// lookup of a device by e-mail. best_order has the same order as top()'s ORDER BY, which can spare
// a sort, so change the two together.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  score INTEGER NOT NULL,
  imei TEXT NOT NULL,
  platform TEXT NOT NULL,
  time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS scores_email_imei ON scores(email, imei);
CREATE TABLE IF NOT EXISTS best (
  email TEXT PRIMARY KEY,
  score INTEGER NOT NULL,
  time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS best_order ON best(score DESC, time, email);
)sql";

class SqliteScoreStore : public ScoreStore {
 public:
  explicit SqliteScoreStore(const std::string& path) : path_(path) {
    // NOMUTEX drops SQLite's own locking of the connection; mutex_ takes its place, so a method
    // that uses db_ must hold it.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    // WAL: readers never wait for the writer; NORMAL: a commit is in the log file before it is
    // acknowledged, so a killed process loses nothing it answered for.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec(kSchema);
    insert_ = prepare("INSERT INTO scores(email, score, imei, platform, time) VALUES(?1, ?2, ?3, ?4, ?5)");
    // Only a strictly higher score replaces the row. With 500 stored at time 10, a post of 500 at
    // time 20 changes nothing, so the earlier time keeps its rank; 700 replaces both score and
    // time.
    best_ = prepare(
        "INSERT INTO best(email, score, time) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(email) DO UPDATE SET score = excluded.score, time = excluded.time "
        "WHERE excluded.score > best.score");
    // Ties go to the earlier time, then to the e-mail, so no two rows are left in arbitrary order
    // between pages. Offset 20 with count 10 gives ranks 21 to 30.
    top_ = prepare(
        "SELECT b.email, b.score, b.time, "
        "EXISTS(SELECT 1 FROM scores s WHERE s.email = b.email AND s.imei = ?3) "
        "FROM best b ORDER BY b.score DESC, b.time, b.email LIMIT ?2 OFFSET ?1");
    count_ = prepare("SELECT COUNT(*) FROM scores");
    bestOf_ = prepare("SELECT score FROM best WHERE email = ?1");
  }
  ~SqliteScoreStore() override {
    for (sqlite3_stmt* s : {insert_, best_, top_, count_, bestOf_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  SqliteScoreStore(const SqliteScoreStore&) = delete;
  SqliteScoreStore& operator=(const SqliteScoreStore&) = delete;

  void add(const ScorePost& p) override {
    std::lock_guard lock(mutex_);
    // Takes the write lock at once instead of at the first INSERT. It stands outside the try
    // because a failed BEGIN leaves nothing to roll back.
    exec("BEGIN IMMEDIATE");
    try {
      bindText(insert_, 1, p.email);
      sqlite3_bind_int64(insert_, 2, p.score);
      bindText(insert_, 3, p.imei);
      bindText(insert_, 4, p.platform);
      sqlite3_bind_int64(insert_, 5, p.time);
      step(insert_);
      bindText(best_, 1, p.email);
      sqlite3_bind_int64(best_, 2, p.score);
      sqlite3_bind_int64(best_, 3, p.time);
      step(best_);
      exec("COMMIT");
    } catch (...) {
      // Called directly and not through exec(), so that a failing rollback cannot throw and hide
      // the first error.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<BestScore> top(int64_t offset, int64_t count, const std::string& deviceImei) override {
    std::lock_guard lock(mutex_);
    std::vector<BestScore> rows;
    sqlite3_reset(top_);
    sqlite3_bind_int64(top_, 1, offset);
    sqlite3_bind_int64(top_, 2, count);
    bindText(top_, 3, deviceImei);
    int rc;
    while ((rc = sqlite3_step(top_)) == SQLITE_ROW) {
      BestScore b;
      b.email = reinterpret_cast<const char*>(sqlite3_column_text(top_, 0));
      b.score = sqlite3_column_int64(top_, 1);
      b.time = sqlite3_column_int64(top_, 2);
      b.ownDevice = sqlite3_column_int(top_, 3) != 0;
      rows.push_back(std::move(b));
    }
    sqlite3_reset(top_);
    if (rc != SQLITE_DONE) throw StoreError(std::string("leaderboard query failed: ") + sqlite3_errmsg(db_));
    return rows;
  }

  int64_t postCount() override {
    std::lock_guard lock(mutex_);
    sqlite3_reset(count_);
    if (sqlite3_step(count_) != SQLITE_ROW) throw StoreError(sqlite3_errmsg(db_));
    const int64_t n = sqlite3_column_int64(count_, 0);
    sqlite3_reset(count_);
    return n;
  }

  int64_t bestOf(const std::string& email) override {
    std::lock_guard lock(mutex_);
    sqlite3_reset(bestOf_);
    bindText(bestOf_, 1, email);
    const int rc = sqlite3_step(bestOf_);
    // -1 means the e-mail has no row; a failed step also gives -1 here but throws below.
    const int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(bestOf_, 0) : -1;
    sqlite3_reset(bestOf_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw StoreError(sqlite3_errmsg(db_));
    return v;
  }

  std::string describe() const override { return "SQLite " + path_; }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError("SQLite: " + msg);
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    return s;
  }
  static void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    // TRANSIENT makes SQLite copy the text, so v may go away before the step. An empty string is
    // bound as empty text, not NULL, and so passes NOT NULL.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* best_ = nullptr;
  sqlite3_stmt* top_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* bestOf_ = nullptr;
  std::mutex mutex_;  // one connection, one caller at a time
};

}  // namespace

std::unique_ptr<ScoreStore> openSqliteStore(const std::string& path) { return std::make_unique<SqliteScoreStore>(path); }

std::unique_ptr<ScoreStore> openScoreStore(const std::string& database, const std::string& sqlitePath) {
  if (database.empty()) return openSqliteStore(sqlitePath);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
    return openPostgresStore(database);
  throw StoreError("--database must be a postgresql:// address (leave it out for the SQLite file)");
}

}  // namespace server
