#pragma once
// The server's replay requests, beside the score post (whose form is unchanged):
//   POST /games-score-fb/replay_post.php  form email, score, imei, replay (base64 of the file)
//        200 "OK N" when the game's own simulation plays it to the claimed score N; 422 with the
//        verdict and reason otherwise (it is kept, but never ranks)
//   GET  /games-score-fb/replay_get.php?id=N  the replay's bytes
//   GET  /games-score-fb/replay_board.php?start_limit=A&end_limit=B&device_imei=ID[&day=YYYY-MM-DD]
//        verified records as the leaderboard's, each with a sixth field: the replay's id; with
//        `day`, the board of that day's daily runs
// A daily run's post adds `day`: today or yesterday (UTC), and the replay must be played on
// that day's street.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "server/ReplayStore.h"
#include "server/ReplayVerifier.h"
#include "server/Server.h"

namespace server {

struct ReplayService {
  ReplayStore* store = nullptr;
  ReplayVerifier* verifier = nullptr;
  std::function<int64_t()> clock;
  std::function<void(const std::string&)> log;
  // Days whose boards are kept whole; an older day keeps only its top `keepOfOldDays`.
  int keepDays = 30;
  int keepOfOldDays = 100;
  std::atomic<int64_t> trimmedBefore{0};  // the day the old days were last trimmed to
};

// Trims the days before today's `keepDays` to their top, once a day (from a daily post).
void trimOldDays(ReplayService& service);

// The requests, for the server's table of routes (the post under the score post's rate limit).
void addReplayRoutes(std::vector<Route>& routes, ReplayService& service);
// The verified board in the leaderboard's own records (for --board verified).
std::vector<BestScore> verifiedBoard(ReplayStore& store, int64_t offset, int64_t count, const std::string& imei);

}  // namespace server
