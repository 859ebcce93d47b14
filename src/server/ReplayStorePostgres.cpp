/*
 * Keeps replays in PostgreSQL over one libpq connection that all callers share. The constructor
 * connects and creates the table and index; afterwards the data methods pack their arguments into
 * parameter arrays and hand them to query() with a callback that reads the result. query() holds
 * the mutex, reconnects when the connection has dropped, and throws StoreError on failure.
 * Callbacks run with that mutex held, so they must not call query() or exec() themselves.
 */
#include <libpq-fe.h>

#include <mutex>

#include "server/ReplayStore.h"

namespace server {

namespace {

// The address without its password, for messages.
std::string hidePassword(const std::string& conninfo) {
  // Taking the last '@' masks a password that itself holds one: after the scheme, u:p@q@h/db
  // becomes u:***@h/db. A first colon beyond the '@' belongs to a port, so the text is returned
  // unchanged.
  const size_t scheme = conninfo.find("://"), at = conninfo.rfind('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return conninfo;
  const size_t colon = conninfo.find(':', scheme + 3);
  return colon == std::string::npos || colon > at ? conninfo : conninfo.substr(0, colon) + ":***" + conninfo.substr(at);
}

// Replays are few and each costs a play-through: one connection, taken in turn, is enough.
class PostgresReplayStore : public ReplayStore {
 public:
  explicit PostgresReplayStore(const std::string& conninfo) : conninfo_(conninfo) {
    connect();
    // Several servers may start together: the tables are made under an advisory lock.
    exec("SELECT pg_advisory_lock(72405124)", PGRES_TUPLES_OK);
    try {
      exec("CREATE TABLE IF NOT EXISTS replays(id BIGSERIAL PRIMARY KEY, email TEXT NOT NULL, imei TEXT NOT NULL, "
           "claimed BIGINT NOT NULL, score BIGINT NOT NULL, total BIGINT NOT NULL, frames BIGINT NOT NULL, "
           "verdict TEXT NOT NULL, reason TEXT NOT NULL, time BIGINT NOT NULL, replay BYTEA NOT NULL, "
           "day TEXT NOT NULL DEFAULT '')");
      exec("CREATE INDEX IF NOT EXISTS replays_verified ON replays(verdict, day, email, score DESC, id)");
    } catch (...) {
      // The advisory lock belongs to the session, not to a transaction, so a failed statement does
      // not release it; without this, other servers starting up would keep waiting.
      exec("SELECT pg_advisory_unlock(72405124)", PGRES_TUPLES_OK);
      throw;
    }
    exec("SELECT pg_advisory_unlock(72405124)", PGRES_TUPLES_OK);
  }
  ~PostgresReplayStore() override {
    if (c_) PQfinish(c_);
  }

  int64_t add(const ReplayRecord& r) override {
    // These strings must be named locals: the array below keeps only pointers into them, and libpq
    // reads those during query().
    const std::string n[] = {std::to_string(r.claimed), std::to_string(r.score), std::to_string(r.total),
                             std::to_string(r.frames), std::to_string(r.time)};
    const char* values[] = {r.email.c_str(), r.imei.c_str(), n[0].c_str(), n[1].c_str(), n[2].c_str(), n[3].c_str(),
                            r.verdict.c_str(), r.reason.c_str(), n[4].c_str(), r.bytes.data(), r.day.c_str()};
    int lengths[11] = {};
    int formats[11] = {};
    // Index 9 is parameter $10. A replay may contain zero bytes, so its size must be given; libpq
    // ignores the lengths of text parameters and reads them up to their terminating zero.
    lengths[9] = static_cast<int>(r.bytes.size());
    formats[9] = 1;  // the replay goes as bytes, not text
    int64_t id = 0;
    // RETURNING hands back the new id and also makes the insert yield a row, which query() needs
    // because it accepts only PGRES_TUPLES_OK.
    query("INSERT INTO replays(email, imei, claimed, score, total, frames, verdict, reason, time, replay, day) "
          "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
          11, values, lengths, formats, [&](PGresult* res) { id = std::stoll(PQgetvalue(res, 0, 0)); });
    return id;
  }

  std::vector<VerifiedBest> top(int64_t offset, int64_t count, const std::string& imei, const std::string& day) override {
    const std::string o = std::to_string(offset), c = std::to_string(count);
    const char* values[] = {o.c_str(), c.c_str(), imei.c_str(), day.c_str()};
    std::vector<VerifiedBest> out;
    // The inner query numbers each address's verified runs, best score first and lower id on a
    // tie: 500 (id 3), 700 (id 5) and 700 (id 9) leave id 5 as n = 1. EXISTS looks at all replays
    // of the address, whatever their verdict or day, so one refused post from the device is enough
    // to mark the row as its own.
    query("SELECT email, score, time, id, EXISTS(SELECT 1 FROM replays d WHERE d.email = b.email AND d.imei = $3) "
          "FROM (SELECT email, score, time, id, ROW_NUMBER() OVER (PARTITION BY email ORDER BY score DESC, id) AS n "
          "FROM replays WHERE verdict = 'verified' AND day = $4) AS b WHERE n = 1 ORDER BY score DESC, id LIMIT $2 OFFSET $1",
          4, values, nullptr, nullptr, [&](PGresult* res) {
            for (int i = 0; i < PQntuples(res); ++i) {
              VerifiedBest v;
              v.best.email = PQgetvalue(res, i, 0);
              v.best.score = std::stoll(PQgetvalue(res, i, 1));
              v.best.time = std::stoll(PQgetvalue(res, i, 2));
              v.replayId = std::stoll(PQgetvalue(res, i, 3));
              // In text format a boolean arrives as "t" or "f".
              v.best.ownDevice = PQgetvalue(res, i, 4)[0] == 't';
              out.push_back(std::move(v));
            }
          });
    return out;
  }

  int64_t keepTopOfDaysBefore(const std::string& day, int64_t keep) override {
    const std::string k = std::to_string(keep);
    const char* values[] = {day.c_str(), k.c_str()};
    int64_t removed = 0;
    // The day <> '' test protects normal runs, since an empty day sorts before any date. With keep
    // = 2, a day holding A 900, A 800, B 700 and C 600 keeps A 900 and B 700; the other two go, as
    // do that day's unverified replays. The outer SELECT turns the deletion into one row with its
    // count.
    query("WITH gone AS (" "DELETE FROM replays WHERE day <> '' AND day < $1 AND id NOT IN (SELECT id FROM (SELECT id, "
        "ROW_NUMBER() OVER (PARTITION BY day ORDER BY score DESC, id) AS r FROM (SELECT id, day, score, "
        "ROW_NUMBER() OVER (PARTITION BY day, email ORDER BY score DESC, id) AS n FROM replays "
        "WHERE verdict = 'verified' AND day <> '' AND day < $1) AS b WHERE n = 1) AS t WHERE r <= $2)" " RETURNING 1) SELECT count(*) FROM gone",
          2, values, nullptr, nullptr, [&](PGresult* res) { removed = std::stoll(PQgetvalue(res, 0, 0)); });
    return removed;
  }

  bool get(int64_t id, std::string& bytes) override {
    const std::string i = std::to_string(id);
    const char* values[] = {i.c_str()};
    bool found = false;
    // The final 1 asks for a binary result, so the column holds the raw bytes rather than BYTEA's
    // escaped text, and its length must come from PQgetlength.
    query("SELECT replay FROM replays WHERE id = $1", 1, values, nullptr, nullptr, [&](PGresult* res) {
      if (PQntuples(res) == 0) return;
      found = true;
      bytes.assign(PQgetvalue(res, 0, 0), static_cast<size_t>(PQgetlength(res, 0, 0)));
    }, 1);
    return found;
  }

  std::string describe() const override { return "PostgreSQL " + hidePassword(conninfo_); }

 private:
  void connect() {
    if (c_) PQfinish(c_);
    c_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(c_) != CONNECTION_OK)
      throw StoreError("cannot connect to " + hidePassword(conninfo_) + ": " + (c_ ? PQerrorMessage(c_) : "out of memory"));
    // Discards notices, which libpq otherwise prints to stderr, such as the one CREATE TABLE IF
    // NOT EXISTS raises when the table is already there.
    PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
  }
  void exec(const char* sql, ExecStatusType want = PGRES_COMMAND_OK) {
    std::lock_guard lock(m_);
    PGresult* r = PQexec(c_, sql);
    // The expected status depends on the statement: the lock calls are SELECTs and return tuples,
    // while CREATE returns PGRES_COMMAND_OK.
    const bool ok = PQresultStatus(r) == want;
    PQclear(r);
    if (!ok) throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(c_));
  }
  template <class F>
  void query(const char* sql, int n, const char* const* values, const int* lengths, const int* formats, F&& read,
             int resultFormat = 0) {
    std::lock_guard lock(m_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (PQstatus(c_) != CONNECTION_OK) connect();  // a dropped connection is made again once
      PGresult* r = PQexecParams(c_, sql, n, nullptr, values, lengths, formats, resultFormat);
      if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        // std::stoll or an allocation in the callback can throw, so the result is freed on that
        // path too.
        try {
          read(r);
        } catch (...) {
          PQclear(r);
          throw;
        }
        PQclear(r);
        return;
      }
      PQclear(r);
      // A failure on a live connection is the statement's own fault, and repeating it would not
      // help. Only a lost connection goes round again, to be reopened at the top of the loop.
      if (PQstatus(c_) == CONNECTION_OK) break;
    }
    throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(c_));
  }

  std::string conninfo_;
  PGconn* c_ = nullptr;
  std::mutex m_;
};

}  // namespace

std::unique_ptr<ReplayStore> openPostgresReplayStore(const std::string& conninfo) {
  return std::make_unique<PostgresReplayStore>(conninfo);
}

}  // namespace server
