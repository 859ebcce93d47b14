#include <libpq-fe.h>

#include <string_view>
#include <vector>

#include "server/GroupCommit.h"
#include "server/Pool.h"
#include "server/ScoreStore.h"
#include "server/StoreSchema.h"

namespace server {

namespace {

constexpr size_t kMaxBatch = 512;
constexpr int kDeadlockRetries = 5;

// Any fixed number, the same for every server: the lock under which the tables are changed.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7262837346160394752)";

// One statement, so that the posts and the bests change together or not at all. The posts come
// as arrays in their order; an address posting twice in one batch counts its higher (then
// first) post, since one statement may change a best line only once.
constexpr const char* kAdd = R"sql(
WITH posted AS (
  INSERT INTO scores(email, score, imei, platform, time)
  SELECT * FROM unnest($1::text[], $2::bigint[], $3::text[], $4::text[], $5::bigint[])
  RETURNING id, email, score, time),
firsts AS (
  SELECT DISTINCT ON (email) email, score, time, id FROM posted ORDER BY email, score DESC, id)
INSERT INTO best(email, score, time, post_id) SELECT email, score, time, id FROM firsts
ON CONFLICT(email) DO UPDATE SET score = excluded.score, time = excluded.time, post_id = excluded.post_id
WHERE excluded.score > best.score
)sql";

// The page is taken from the ranking index first, and the device looked up for its lines only:
// a join the planner cannot turn into a scan of every post of that device. A deep page reads the
// index from the scores at or below $4 (the band it starts in, StoreSchema.h): a statement of its
// own, so that the top page's plan stays the one made once for it, not planned again each time.
#define VELMORA_TOP_PAGE(FROM) \
  "SELECT t.email, t.score, t.time, d.own IS NOT NULL FROM (SELECT email, score, time, post_id FROM best " FROM \
  " ORDER BY score DESC, post_id LIMIT $2::bigint OFFSET $1::bigint) AS t LEFT JOIN LATERAL (SELECT 1 AS own " \
  "FROM scores s WHERE s.email = t.email AND s.imei = $3 LIMIT 1) AS d ON true ORDER BY t.score DESC, t.post_id"
constexpr const char* kTop = VELMORA_TOP_PAGE("");
constexpr const char* kTopFrom = VELMORA_TOP_PAGE("WHERE score <= $4::bigint");
#undef VELMORA_TOP_PAGE

// The band a deep offset falls in and how many of that band's bests come before it; no line
// when the offset is past the last best.
constexpr const char* kBandOf = R"sql(
SELECT band, $1::bigint - (upto - n) FROM (
  SELECT band, n, SUM(n::integer) OVER (ORDER BY band DESC ROWS UNBOUNDED PRECEDING) AS upto FROM best_bands) AS b
WHERE upto > $1::bigint ORDER BY band DESC LIMIT 1
)sql";

constexpr const char* kCount = "SELECT COUNT(*) FROM scores";
constexpr const char* kBestOf = "SELECT score FROM best WHERE email = $1";

// Statements prepared on every connection (again after a reconnection), by name.
struct Statement {
  const char* name;
  const char* sql;
};
constexpr Statement kStatements[] = {{"add", kAdd}, {"top", kTop}, {"top_from", kTopFrom}, {"band_of", kBandOf}, {"count", kCount}, {"best_of", kBestOf}};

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

// A text array in PostgreSQL's array syntax: every element quoted, so that nothing in it
// (commas, braces, spaces, the word NULL) is read as syntax. It travels as a parameter.
void appendQuoted(std::string& out, const std::string& v) {
  out += out.empty() ? "{\"" : ",\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}
std::string closed(std::string list) { return list.empty() ? "{}" : list + "}"; }

struct Connection {
  PGconn* c = nullptr;
  bool prepared = false;
  ~Connection() { PQfinish(c); }
};

class PostgresScoreStore : public ScoreStore {
 public:
  PostgresScoreStore(const std::string& conninfo, int connections)
      : conninfo_(conninfo), group_([this](std::span<const ScorePost* const> b) { commit(b); }, kMaxBatch) {
    for (int i = 0; i < connections; ++i) pool_.add(connect());
    auto c = pool_.take();
    upgrade(*c);
  }

  void add(const ScorePost& p) override { group_.submit(p); }
  void add(const ScorePost& p, std::function<void(const std::string&)> done) override {
    group_.submit(p, std::move(done));
  }

  std::vector<BestScore> top(int64_t offset, int64_t count, const std::string& deviceImei) override {
    std::vector<BestScore> rows;
    int64_t highest = INT64_MAX;
    if (offset >= kShallowOffset) {
      const std::string o = std::to_string(offset);
      const char* at[] = {o.c_str()};
      bool found = false;
      run("band_of", 1, at, PGRES_TUPLES_OK, [&](PGresult* r) {
        if (PQntuples(r) == 0) return;
        found = true;
        highest = bandTop(std::stoll(PQgetvalue(r, 0, 0)));
        offset = std::stoll(PQgetvalue(r, 0, 1));
      });
      if (!found) return rows;
    }
    const std::string o = std::to_string(offset), n = std::to_string(count), h = std::to_string(highest);
    const char* values[] = {o.c_str(), n.c_str(), deviceImei.c_str(), h.c_str()};
    run(highest == INT64_MAX ? "top" : "top_from", highest == INT64_MAX ? 3 : 4, values, PGRES_TUPLES_OK, [&](PGresult* r) {
      for (int i = 0; i < PQntuples(r); ++i) {
        BestScore b;
        b.email = PQgetvalue(r, i, 0);
        b.score = std::stoll(PQgetvalue(r, i, 1));
        b.time = std::stoll(PQgetvalue(r, i, 2));
        b.ownDevice = PQgetvalue(r, i, 3)[0] == 't';
        rows.push_back(std::move(b));
      }
    });
    return rows;
  }

  int64_t postCount() override {
    int64_t n = 0;
    run("count", 0, nullptr, PGRES_TUPLES_OK, [&](PGresult* r) { n = std::stoll(PQgetvalue(r, 0, 0)); });
    return n;
  }

  int64_t bestOf(const std::string& email) override {
    const char* values[] = {email.c_str()};
    int64_t v = -1;
    run("best_of", 1, values, PGRES_TUPLES_OK, [&](PGresult* r) {
      if (PQntuples(r) > 0) v = std::stoll(PQgetvalue(r, 0, 0));
    });
    return v;
  }

  std::string describe() const override { return "PostgreSQL " + withoutPassword(conninfo_); }

 private:
  std::unique_ptr<Connection> connect() {
    auto c = std::make_unique<Connection>();
    c->c = PQconnectdb(conninfo_.c_str());
    if (PQstatus(c->c) != CONNECTION_OK)
      throw StoreError("cannot connect to " + withoutPassword(conninfo_) + ": " +
                       (c->c ? PQerrorMessage(c->c) : "out of memory"));
    // Server messages (notices of IF NOT EXISTS and the like) are not ours to print.
    PQsetNoticeProcessor(c->c, [](void*, const char*) {}, nullptr);
    return c;
  }

  std::string message(Connection& c) const { return PQerrorMessage(c.c); }

  void simple(Connection& c, const char* sql, ExecStatusType want = PGRES_COMMAND_OK) {
    Result r(PQexec(c.c, sql));
    if (PQresultStatus(r.r) != want) throw StoreError("PostgreSQL: " + message(c));
  }

  // Brings the tables to kSchemaVersion in one transaction under a lock that every server
  // takes, so servers starting together take turns and each finds the work of the one before.
  void upgrade(Connection& c) {
    try {
      simple(c, "BEGIN");
      simple(c, kSchemaLock, PGRES_TUPLES_OK);
      simple(c, "CREATE TABLE IF NOT EXISTS schema_steps (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
      Result v(PQexec(c.c,
                      "SELECT COALESCE(MAX(version), 0), to_regclass('scores') IS NOT NULL FROM schema_steps"));
      if (PQresultStatus(v.r) != PGRES_TUPLES_OK) throw StoreError("PostgreSQL: " + message(c));
      int found = std::atoi(PQgetvalue(v.r, 0, 0));
      if (found == 0 && PQgetvalue(v.r, 0, 1)[0] == 't') found = 1;  // made before the steps were numbered
      if (found > kSchemaVersion)
        throw StoreError(newerSchemaMessage("the database " + withoutPassword(conninfo_), found));
      for (const SchemaStep& s : schemaSteps(SqlDialect::Postgres)) {
        if (s.version <= found) continue;
        simple(c, s.sql);
        const std::string mark = "INSERT INTO schema_steps(version, applied) VALUES(" + std::to_string(s.version) +
                                 ", EXTRACT(EPOCH FROM now())::bigint)";
        simple(c, mark.c_str());
      }
      simple(c, "COMMIT");
    } catch (const StoreError&) {
      PQclear(PQexec(c.c, "ROLLBACK"));
      throw;
    }
  }

  void prepare(Connection& c) {
    for (const Statement& s : kStatements) {
      Result r(PQprepare(c.c, s.name, s.sql, 0, nullptr));
      if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw StoreError("PostgreSQL: " + message(c));
    }
    c.prepared = true;
  }

  void commit(std::span<const ScorePost* const> batch) override {
    std::string emails, scores, imeis, platforms, times;
    for (const ScorePost* p : batch) {
      appendQuoted(emails, p->email);
      appendQuoted(scores, std::to_string(p->score));
      appendQuoted(imeis, p->imei);
      appendQuoted(platforms, p->platform);
      appendQuoted(times, std::to_string(p->time));
    }
    const std::string a[] = {closed(emails), closed(scores), closed(imeis), closed(platforms), closed(times)};
    const char* values[] = {a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str()};
    run("add", 5, values, PGRES_COMMAND_OK, [](PGresult*) {});
  }

  // A pooled connection for one prepared statement; a broken connection is reset once and the
  // statement tried again (a post may then be stored twice, which only adds a line of history:
  // the best is the same).
  template <class F>
  void run(const char* name, int n, const char* const* values, ExecStatusType want, F&& read) {
    auto c = pool_.take();
    std::string error;
    int deadlocks = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!c->prepared) {
        try {
          prepare(*c);
        } catch (const StoreError& e) {
          error = e.what();
          if (PQstatus(c->c) == CONNECTION_OK) break;
          PQreset(c->c);
          continue;
        }
      }
      Result r(PQexecPrepared(c->c, name, n, values, nullptr, nullptr, 0));
      if (PQresultStatus(r.r) == want) {
        try {
          read(r.r);
        } catch (const std::exception& e) {
          throw StoreError(std::string("PostgreSQL answer not understood: ") + e.what());
        }
        return;
      }
      error = "PostgreSQL: " + message(*c);
      // Two servers' batches can lock the same bands (StoreSchema.h) in turn in opposite orders;
      // PostgreSQL then undoes one statement whole, which is simply run again.
      const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
      if (state && std::string_view(state) == "40P01" && deadlocks++ < kDeadlockRetries) {
        --attempt;
        continue;
      }
      if (PQstatus(c->c) == CONNECTION_OK) break;
      PQreset(c->c);
      c->prepared = false;
    }
    throw StoreError(error);
  }

  std::string conninfo_;
  Pool<Connection> pool_;
  GroupCommit group_;
};

}  // namespace

std::unique_ptr<ScoreStore> openPostgresStore(const std::string& conninfo, int connections) {
  // At least one connection is needed: the constructor uses free_.front(), and take() would wait
  // forever on an empty pool.
  return std::make_unique<PostgresScoreStore>(conninfo, connections < 1 ? 1 : connections);
}

}  // namespace server
