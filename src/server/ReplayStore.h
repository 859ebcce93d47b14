#pragma once
// Where the server keeps the replays it was sent and what playing them gave: one row a replay
// with the address and device it came with, the score it claimed, the score the game's own
// simulation computed, the verdict and its reason, and the replay's bytes (so that anyone can
// watch it). The verified board is each address's best verified run. Tables of their own, in
// the score store's database (SQLite file beside it, or the same PostgreSQL database), so that
// several servers share them. Thread-safe; a failure throws StoreError and changes nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/ScoreStore.h"

namespace server {

struct ReplayRecord {
  std::string email, imei;
  int64_t claimed = 0;  // the score the post claimed
  int64_t score = 0;    // the base score the replay played to
  int64_t total = 0;
  int64_t frames = 0;
  std::string verdict, reason;
  std::string bytes;
  int64_t time = 0;
  std::string day;  // the daily run's date, "" for a normal run
};

struct VerifiedBest {
  BestScore best;
  int64_t replayId = 0;
};

class ReplayStore {
 public:
  virtual ~ReplayStore() = default;
  virtual int64_t add(const ReplayRecord& r) = 0;  // its id
  // Best verified run of each address, best first (then the earlier), `count` from `offset`:
  // of the normal runs, or of the daily runs of `day`.
  virtual std::vector<VerifiedBest> top(int64_t offset, int64_t count, const std::string& deviceImei,
                                        const std::string& day = "") = 0;
  // Of every day's board before `day` ("YYYY-MM-DD"), only the replays of its top `keep` stay:
  // each address's best verified run, best first. The number of replays removed.
  virtual int64_t keepTopOfDaysBefore(const std::string& day, int64_t keep) = 0;
  // The bytes of replay `id`; false when there is none.
  virtual bool get(int64_t id, std::string& bytes) = 0;
  virtual std::string describe() const = 0;
};

// As openScoreStore: PostgreSQL for a "postgresql://" target, else the SQLite file.
std::unique_ptr<ReplayStore> openReplayStore(const std::string& database, const std::string& sqlitePath);
std::unique_ptr<ReplayStore> openSqliteReplayStore(const std::string& path);
std::unique_ptr<ReplayStore> openPostgresReplayStore(const std::string& conninfo);

}  // namespace server
