/*
 * Stores scores in PostgreSQL behind the ScoreStore interface, over a small pool of libpq
 * connections that the constructor opens before it creates the tables. Each query method turns its
 * arguments into text parameters and calls run(), which takes a connection, executes the
 * statement, passes the result to a short reading callback and gives the connection back. The
 * mutex and condition variable guard the list of free connections only; a connection that has been
 * taken belongs to one thread until it is returned. Failures reach the caller as StoreError.
 */
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "server/ScoreStore.h"

namespace server {

namespace {

// Runs at every start, so each statement must do nothing when its object already exists. The index
// best_order has the columns and directions of the ORDER BY in kTop, which lets a page be read in
// index order; change the two together.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS scores (
  id BIGSERIAL PRIMARY KEY,
  email TEXT NOT NULL,
  score BIGINT NOT NULL,
  imei TEXT NOT NULL,
  platform TEXT NOT NULL,
  time BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_email_imei ON scores(email, imei);
CREATE TABLE IF NOT EXISTS best (
  email TEXT PRIMARY KEY,
  score BIGINT NOT NULL,
  time BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS best_order ON best(score DESC, time, email);
)sql";

// One statement, so the post and the best score change together or not at all.
constexpr const char* kAdd = R"sql(
WITH posted AS (
  INSERT INTO scores(email, score, imei, platform, time) VALUES($1, $2::bigint, $3, $4, $5::bigint))
INSERT INTO best(email, score, time) VALUES($1, $2::bigint, $5::bigint)
ON CONFLICT(email) DO UPDATE SET score = excluded.score, time = excluded.time
WHERE excluded.score > best.score
)sql";

// $1 is the offset, $2 the count and $3 the asking device. The address as last sort key settles
// ties, so the order is the same on each call.
constexpr const char* kTop = R"sql(
SELECT b.email, b.score, b.time,
       EXISTS(SELECT 1 FROM scores s WHERE s.email = b.email AND s.imei = $3)
FROM best b ORDER BY b.score DESC, b.time, b.email LIMIT $2::bigint OFFSET $1::bigint
)sql";

// Holds a result and clears it on every path.
struct Result {
  PGresult* r;
  explicit Result(PGresult* res) : r(res) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
};

// The address without its password, for messages.
std::string withoutPassword(const std::string& conninfo) {
  // "u:pw@" comes out as "u:***@". The search for the colon starts 3 past the scheme, or it would
  // find the one in "://".
  const size_t scheme = conninfo.find("://");
  const size_t at = conninfo.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return conninfo;
  const size_t colon = conninfo.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return conninfo;
  return conninfo.substr(0, colon) + ":***" + conninfo.substr(at);
}

class PostgresScoreStore : public ScoreStore {
 public:
  PostgresScoreStore(const std::string& conninfo, int connections) : conninfo_(conninfo) {
    for (int i = 0; i < connections; ++i) free_.push_back(connect());
    PGconn* c = free_.front();
    Result r(PQexec(c, kSchema));
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
      // Copied first, because the message belongs to the connection that closeAll() frees. The
      // destructor does not run when a constructor throws, hence the explicit closeAll().
      const std::string msg = PQerrorMessage(c);
      closeAll();
      throw StoreError("PostgreSQL schema: " + msg);
    }
  }
  ~PostgresScoreStore() override { closeAll(); }
  PostgresScoreStore(const PostgresScoreStore&) = delete;
  PostgresScoreStore& operator=(const PostgresScoreStore&) = delete;

  void add(const ScorePost& p) override {
    const std::string score = std::to_string(p.score), time = std::to_string(p.time);
    // Only pointers are handed over, so the strings score and time must live until run() returns.
    const char* values[] = {p.email.c_str(), score.c_str(), p.imei.c_str(), p.platform.c_str(), time.c_str()};
    run(kAdd, 5, values, PGRES_COMMAND_OK, [](PGresult*) {});
  }

  std::vector<BestScore> top(int64_t offset, int64_t count, const std::string& deviceImei) override {
    const std::string o = std::to_string(offset), n = std::to_string(count);
    const char* values[] = {o.c_str(), n.c_str(), deviceImei.c_str()};
    std::vector<BestScore> rows;
    run(kTop, 3, values, PGRES_TUPLES_OK, [&](PGresult* r) {
      for (int i = 0; i < PQntuples(r); ++i) {
        BestScore b;
        b.email = PQgetvalue(r, i, 0);
        b.score = std::stoll(PQgetvalue(r, i, 1));
        b.time = std::stoll(PQgetvalue(r, i, 2));
        // The last argument of PQexecParams in run() asks for text results, where a boolean is "t"
        // or "f".
        b.ownDevice = PQgetvalue(r, i, 3)[0] == 't';
        rows.push_back(std::move(b));
      }
    });
    return rows;
  }

  int64_t postCount() override {
    int64_t n = 0;
    run("SELECT COUNT(*) FROM scores", 0, nullptr, PGRES_TUPLES_OK,
        [&](PGresult* r) { n = std::stoll(PQgetvalue(r, 0, 0)); });
    return n;
  }

  int64_t bestOf(const std::string& email) override {
    const char* values[] = {email.c_str()};
    int64_t v = -1;
    run("SELECT score FROM best WHERE email = $1", 1, values, PGRES_TUPLES_OK, [&](PGresult* r) {
      if (PQntuples(r) > 0) v = std::stoll(PQgetvalue(r, 0, 0));
    });
    return v;
  }

  std::string describe() const override { return "PostgreSQL " + withoutPassword(conninfo_); }

 private:
  PGconn* connect() {
    PGconn* c = PQconnectdb(conninfo_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      // PQconnectdb returns null when it cannot allocate; PQstatus and PQfinish both accept that.
      const std::string msg = c ? PQerrorMessage(c) : "out of memory";
      PQfinish(c);
      closeAll();
      throw StoreError("cannot connect to " + withoutPassword(conninfo_) + ": " + msg);
    }
    return c;
  }

  // A connection from the pool for one statement; a broken one is reset once and retried.
  template <class F>
  void run(const char* sql, int n, const char* const* values, ExecStatusType want, F&& read) {
    PGconn* c = take();
    std::string error;
    for (int attempt = 0; attempt < 2; ++attempt) {
      Result r(PQexecParams(c, sql, n, nullptr, values, nullptr, nullptr, 0));
      if (PQresultStatus(r.r) == want) {
        // The connection goes back to the pool whatever the reading does.
        try {
          read(r.r);
        } catch (const std::exception& e) {
          give(c);
          throw StoreError(std::string("PostgreSQL answer not understood: ") + e.what());
        }
        give(c);
        return;
      }
      // Read before PQreset, which replaces the message. If the connection is still good, the
      // statement itself failed and is not tried again.
      error = PQerrorMessage(c);
      if (PQstatus(c) == CONNECTION_OK) break;
      PQreset(c);
    }
    give(c);
    throw StoreError("PostgreSQL: " + error);
  }

  PGconn* take() {
    std::unique_lock lock(mutex_);
    // Blocks while all connections are out. The predicate is tested again after each wake-up,
    // since another thread may have taken the connection first.
    available_.wait(lock, [&] { return !free_.empty(); });
    PGconn* c = free_.back();
    free_.pop_back();
    return c;
  }
  void give(PGconn* c) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(c);
    }
    available_.notify_one();
  }
  void closeAll() {
    // Reaches only connections that are in the pool, so no call may be running when the store is
    // destroyed.
    for (PGconn* c : free_) PQfinish(c);
    free_.clear();
  }

  std::string conninfo_;
  std::vector<PGconn*> free_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace

std::unique_ptr<ScoreStore> openPostgresStore(const std::string& conninfo, int connections) {
  // At least one connection is needed: the constructor uses free_.front(), and take() would wait
  // forever on an empty pool.
  return std::make_unique<PostgresScoreStore>(conninfo, connections < 1 ? 1 : connections);
}

}  // namespace server
