#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/GroupCommit.h"
#include "server/Pool.h"
#include "server/ScoreStore.h"
#include "server/SqliteStart.h"
#include "server/StoreSchema.h"

namespace server {

namespace {

constexpr size_t kMaxBatch = 256;

constexpr const char* kInsert = "INSERT INTO scores(email, score, imei, platform, time) VALUES(?1, ?2, ?3, ?4, ?5)";
// Only a higher score moves an address's best: an equal one keeps the first's date and place.
constexpr const char* kBest =
    "INSERT INTO best(email, score, time, post_id) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(email) DO UPDATE SET score = excluded.score, time = excluded.time, post_id = excluded.post_id "
    "WHERE excluded.score > best.score";
// The page is taken from the ranking index first, from scores at or below ?4 (the band a deep
// page starts in, StoreSchema.h); the device is looked up for its lines only.
constexpr const char* kTop =
    "SELECT t.email, t.score, t.time, EXISTS(SELECT 1 FROM scores s WHERE s.email = t.email AND s.imei = ?3) "
    "FROM (SELECT email, score, time, post_id FROM best WHERE score <= ?4 ORDER BY score DESC, post_id "
    "LIMIT ?2 OFFSET ?1) AS t ORDER BY t.score DESC, t.post_id";
// The band a deep offset falls in and how many of that band's bests come before it; no line
// when the offset is past the last best.
constexpr const char* kBandOf =
    "SELECT band, ?1 - (upto - n) FROM (SELECT band, n, SUM(n) OVER (ORDER BY band DESC ROWS UNBOUNDED PRECEDING) "
    "AS upto FROM best_bands) WHERE upto > ?1 ORDER BY band DESC LIMIT 1";

// Another connection holds a lock longer than the busy timeout, or one SQLite does not wait for.
struct Busy : StoreError {
  using StoreError::StoreError;
};

// One connection and its prepared statements.
class Connection {
 public:
  Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + msg);
    }
    // Other servers on the same file hold the write lock only for one batch.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Connection() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      const std::string msg = "SQLite: " + std::string(err ? err : sqlite3_errmsg(db_));
      sqlite3_free(err);
      if ((rc & 0xff) == SQLITE_BUSY) throw Busy(msg);
      throw StoreError(msg);
    }
  }
  void rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail();
    statements_.push_back(s);
    return s;
  }
  // The first column of the first row as an integer (`otherwise` when there is no row).
  int64_t integer(sqlite3_stmt* s, int64_t otherwise = -1) {
    const int rc = sqlite3_step(s);
    const int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : otherwise;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
    return v;
  }
  void step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) fail();
  }
  static void bind(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  // The connection's last error, as Busy when it is a lock that was not given.
  [[noreturn]] void fail(const std::string& what = "SQLite: ") const {
    const std::string msg = what + sqlite3_errmsg(db_);
    if ((sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY) throw Busy(msg);
    throw StoreError(msg);
  }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// Brings the file's tables to kSchemaVersion inside one write transaction, so that servers
// opening the same new file at once take turns and each finds the work done by the one before.
void upgrade(Connection& c, const std::string& path) {
  c.exec("BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* version = c.prepare("PRAGMA user_version");
    int found = static_cast<int>(c.integer(version, 0));
    sqlite3_stmt* old = c.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'scores'");
    if (found == 0 && c.integer(old, 0) > 0) found = 1;  // made before the steps were numbered
    if (found > kSchemaVersion) throw StoreError(newerSchemaMessage(path, found));
    for (const SchemaStep& s : schemaSteps(SqlDialect::Sqlite))
      if (s.version > found) c.exec(s.sql);
    if (found != kSchemaVersion) c.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    c.exec("COMMIT");
  } catch (...) {
    c.rollback();
    throw;
  }
}

struct Reader {
  explicit Reader(const std::string& path) : c(path) {}
  Connection c;
  sqlite3_stmt* top = c.prepare(kTop);
  sqlite3_stmt* bandOf = c.prepare(kBandOf);
  sqlite3_stmt* count = c.prepare("SELECT COUNT(*) FROM scores");
  sqlite3_stmt* bestOf = c.prepare("SELECT score FROM best WHERE email = ?1");
};

// Copies the log back into the database file on a thread and connection of its own. A copy
// syncs both files to the disk; left to the committing writer (SQLite's way) it stalled, every
// thousand pages, every post waiting for that commit.
class Checkpointer {
 public:
  explicit Checkpointer(const std::string& path) : c_(path) {
    // A connection learns that the file keeps a log when it first reads it; until then a
    // checkpoint on it copies nothing and reports success.
    c_.exec("SELECT 1 FROM sqlite_master LIMIT 1");
    thread_ = std::thread([this] { loop(); });
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Called by the writer before a transaction. The log starts again from its beginning only
  // when a transaction begins with every page of it copied, which under a steady load of posts
  // never happened by itself, and the log grew as long as they kept coming. Once this thread
  // has copied nearly all, the writer copies the few pages left (a short stall, once a round)
  // and its next transaction writes the log from the start.
  void beforeTransaction(sqlite3* writer) {
    if (restart_.exchange(false, std::memory_order_relaxed))
      sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  // Takes over from SQLite's own copying on the writer's connection.
  void watch(sqlite3* writer) {
    sqlite3_wal_hook(
        writer,
        [](void* self, sqlite3*, const char*, int pages) {
          if (pages >= kPages) static_cast<Checkpointer*>(self)->due();
          return SQLITE_OK;
        },
        this);
  }

 private:
  static constexpr int kPages = 1000;  // SQLite's own default
  static constexpr int kCatchUp = 200;  // pages left for the writer to copy (beforeTransaction)
  static constexpr int kCatchUpRounds = 8;

  void due() {
    {
      std::lock_guard lock(mutex_);
      due_ = true;
    }
    wake_.notify_one();
  }
  void loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return due_ || stop_; });
      if (stop_) break;
      due_ = false;
      lock.unlock();
      // PASSIVE: the bulk of the copy, never waiting for the writer nor holding it up; again
      // while the writer added much meanwhile, so that little is left for the restart.
      int copied = -1;
      for (int round = 0; round < kCatchUpRounds; ++round) {
        int log = 0, done = 0;
        const int rc = sqlite3_wal_checkpoint_v2(c_.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
        if (rc != SQLITE_OK || log < copied + kCatchUp) break;
        copied = done;
      }
      restart_ = true;
      // The hook asks again after every commit while the log is long: a pause between rounds.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lock.lock();
    }
  }

  Connection c_;
  std::atomic<bool> restart_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false, stop_ = false;
  std::thread thread_;
};

class SqliteScoreStore : public ScoreStore {
 public:
  SqliteScoreStore(const std::string& path, int readers)
      : path_(path), writer_(path), group_([this](std::span<const ScorePost* const> b) { commit(b); }, kMaxBatch) {
    // WAL: readers never wait for the writer; NORMAL: a commit is in the log file before it is
    // acknowledged, so a killed process loses nothing it answered for.
    openWhileLocked(
        [&] {
          writer_.exec("PRAGMA journal_mode=WAL");
          writer_.exec("PRAGMA synchronous=NORMAL");
          upgrade(writer_, path);
        },
        [](const StoreError& e) { return dynamic_cast<const Busy*>(&e) != nullptr; });
    checkpointer_ = std::make_unique<Checkpointer>(path);
    checkpointer_->watch(writer_.db());
    insert_ = writer_.prepare(kInsert);
    best_ = writer_.prepare(kBest);
    for (int i = 0; i < readers; ++i) readers_.add(std::make_unique<Reader>(path));
  }

  ~SqliteScoreStore() override { sqlite3_wal_hook(writer_.db(), nullptr, nullptr); }
  SqliteScoreStore(const SqliteScoreStore&) = delete;
  SqliteScoreStore& operator=(const SqliteScoreStore&) = delete;

  void add(const ScorePost& p) override { group_.submit(p); }
  void add(const ScorePost& p, std::function<void(const std::string&)> done) override {
    group_.submit(p, std::move(done));
  }

  std::vector<BestScore> top(int64_t offset, int64_t count, const std::string& deviceImei) override {
    auto r = readers_.take();
    std::vector<BestScore> rows;
    int64_t highest = INT64_MAX;
    if (offset >= kShallowOffset) {
      sqlite3_stmt* b = r->bandOf;
      sqlite3_bind_int64(b, 1, offset);
      const int rc = sqlite3_step(b);
      if (rc == SQLITE_ROW) {
        highest = bandTop(sqlite3_column_int64(b, 0));
        offset = sqlite3_column_int64(b, 1);
      }
      sqlite3_reset(b);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) r->c.fail("leaderboard query failed: ");
      if (rc == SQLITE_DONE) return rows;
    }
    sqlite3_stmt* s = r->top;
    sqlite3_bind_int64(s, 1, offset);
    sqlite3_bind_int64(s, 2, count);
    Connection::bind(s, 3, deviceImei);
    sqlite3_bind_int64(s, 4, highest);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      BestScore b;
      b.email.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
      b.score = sqlite3_column_int64(s, 1);
      b.time = sqlite3_column_int64(s, 2);
      b.ownDevice = sqlite3_column_int(s, 3) != 0;
      rows.push_back(std::move(b));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) r->c.fail("leaderboard query failed: ");
    return rows;
  }

  int64_t postCount() override {
    auto r = readers_.take();
    return r->c.integer(r->count, 0);
  }

  int64_t bestOf(const std::string& email) override {
    auto r = readers_.take();
    Connection::bind(r->bestOf, 1, email);
    return r->c.integer(r->bestOf, -1);
  }

  std::string describe() const override { return "SQLite " + path_; }

 private:
  // One transaction for the batch; the group commit hands batches over one at a time.
  void commit(std::span<const ScorePost* const> batch) override {
    std::lock_guard lock(writerMutex_);  // addAll may come from another thread
    checkpointer_->beforeTransaction(writer_.db());
    writer_.exec("BEGIN IMMEDIATE");
    try {
      for (const ScorePost* p : batch) {
        Connection::bind(insert_, 1, p->email);
        sqlite3_bind_int64(insert_, 2, p->score);
        Connection::bind(insert_, 3, p->imei);
        Connection::bind(insert_, 4, p->platform);
        sqlite3_bind_int64(insert_, 5, p->time);
        writer_.step(insert_);
        Connection::bind(best_, 1, p->email);
        sqlite3_bind_int64(best_, 2, p->score);
        sqlite3_bind_int64(best_, 3, p->time);
        sqlite3_bind_int64(best_, 4, sqlite3_last_insert_rowid(writer_.db()));
        writer_.step(best_);
      }
      writer_.exec("COMMIT");
    } catch (...) {
      writer_.rollback();
      throw;
    }
  }

  std::string path_;
  Connection writer_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* best_ = nullptr;
  std::mutex writerMutex_;
  std::unique_ptr<Checkpointer> checkpointer_;
  Pool<Reader> readers_;
  GroupCommit group_;
};

}  // namespace

std::unique_ptr<ScoreStore> openSqliteStore(const std::string& path, int readers) {
  return std::make_unique<SqliteScoreStore>(path, readers < 1 ? 1 : readers);
}

std::unique_ptr<ScoreStore> openScoreStore(const std::string& database, const std::string& sqlitePath,
                                           int connections) {
  if (database.empty()) return openSqliteStore(sqlitePath, connections);
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
    return openPostgresStore(database, connections);
  throw StoreError("--database must be a postgresql:// address (leave it out for the SQLite file)");
}

}  // namespace server
