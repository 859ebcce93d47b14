#pragma once
// Where the server keeps scores: every accepted post with its time, and each e-mail address's
// best. Two backends: one SQLite file, or a PostgreSQL database that several server instances
// share. All calls are thread-safe; a failure throws StoreError and changes nothing.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScorePost {
  std::string email;
  int64_t score = 0;
  std::string imei;
  std::string platform;
  int64_t time = 0;  // unix seconds
};

// One leaderboard line: an address's best score, when it was set, and whether the asking
// device ever posted for that address.
struct BestScore {
  std::string email;
  int64_t score = 0;
  int64_t time = 0;
  bool ownDevice = false;
};

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  // Stored for good once this returns (it survives the process being killed).
  virtual void add(const ScorePost& post) = 0;
  // Best first (higher score, then the earlier time, then the address), `count` lines from
  // `offset`.
  virtual std::vector<BestScore> top(int64_t offset, int64_t count, const std::string& deviceImei) = 0;
  // Every accepted post, for checks and maintenance.
  virtual int64_t postCount() = 0;
  // An address's best score, -1 if it has none.
  virtual int64_t bestOf(const std::string& email) = 0;
  virtual std::string describe() const = 0;  // for the start-up log line; never a password
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is refused.
// An empty target opens the SQLite file `sqlitePath`.
std::unique_ptr<ScoreStore> openScoreStore(const std::string& database, const std::string& sqlitePath);

std::unique_ptr<ScoreStore> openSqliteStore(const std::string& path);
std::unique_ptr<ScoreStore> openPostgresStore(const std::string& conninfo, int connections = 4);

}  // namespace server
