#pragma once
// Where the server keeps scores: every accepted post with its time, and each e-mail address's
// best. Two backends: one SQLite file, or a PostgreSQL database that several server instances
// share. All calls are thread-safe; a failure throws StoreError and changes nothing.
//
// The best scores are a table of their own, changed in the same transaction as the post, and
// ranked by an index on (score, the post that first reached it), so a leaderboard page is a
// walk of that index whatever the number of posts. Posts that arrive together are committed
// together (GroupCommit.h): one commit for a burst instead of one a post.
//
// The tables are made and upgraded by numbered steps (StoreSchema.h), one server at a time,
// however many start together; a database made by a newer server is refused, untouched.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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
  // Stored for good once this returns (it survives the process being killed). An address's
  // best changes only for a higher score: an equal one keeps the date and the place of the first.
  virtual void add(const ScorePost& post) = 0;
  // The same without holding the caller's thread: `done` is called once, with "" when the post
  // is stored for good or with the reason it is not, possibly on another thread and possibly
  // before this returns. Stores that gather posts into batches answer this way.
  virtual void add(const ScorePost& post, std::function<void(const std::string& error)> done) {
    std::string error;
    try {
      add(post);
    } catch (const StoreError& e) {
      error = *e.what() ? e.what() : "the store failed";
    }
    done(error);
  }
  // All of them, in this order, in one transaction, or none (filling and importing).
  void addAll(std::span<const ScorePost> posts) {
    std::vector<const ScorePost*> all;
    all.reserve(posts.size());
    for (const ScorePost& p : posts) all.push_back(&p);
    commit(all);
  }
  // Best first (higher score, then whoever reached it first), `count` lines from `offset`.
  virtual std::vector<BestScore> top(int64_t offset, int64_t count, const std::string& deviceImei) = 0;
  // Every accepted post, for checks and maintenance.
  virtual int64_t postCount() = 0;
  // An address's best score, -1 if it has none.
  virtual int64_t bestOf(const std::string& email) = 0;
  virtual std::string describe() const = 0;  // for the start-up log line; never a password

 protected:
  // The posts in one transaction, or a StoreError and none stored: what add() gathers bursts into.
  virtual void commit(std::span<const ScorePost* const> posts) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is refused.
// An empty target opens the SQLite file `sqlitePath`. `connections`: PostgreSQL connections, or
// SQLite readers beside the one writer.
std::unique_ptr<ScoreStore> openScoreStore(const std::string& database, const std::string& sqlitePath,
                                           int connections = 4);

std::unique_ptr<ScoreStore> openSqliteStore(const std::string& path, int readers = 4);
std::unique_ptr<ScoreStore> openPostgresStore(const std::string& conninfo, int connections = 4);

}  // namespace server
