/*
 * Serves three routes: one takes a replay, has it verified and stores it with the verdict, one
 * returns a stored replay's bytes, and one lists a ranked board as text. The verdict decides
 * whether a post succeeds, and a replay that fails is still stored if its size is within the
 * verifier's cap. The handlers hold the ReplayService by reference, so it must outlive the routes.
 * Posts that name a day also set off the trimming of older days.
 */
#include "server/ReplayRoutes.h"

#include <httplib.h>

#include <optional>

#include "server/Fields.h"
#include "server/RequestFields.h"
#include "shared/Base64.h"
#include "shared/DailyRun.h"

namespace server {

namespace {

const char* const kText = "text/plain; charset=utf-8";

}  // namespace

// Drops the replay ids and keeps just the board lines, moved out of the store's answer.
std::vector<BestScore> verifiedBoard(ReplayStore& store, int64_t offset, int64_t count, const std::string& imei) {
  std::vector<BestScore> out;
  for (auto& v : store.top(offset, count, imei)) out.push_back(std::move(v.best));
  return out;
}

void trimOldDays(ReplayService& svc) {
  // With keepDays 30 and today as day 20000 the cutoff is 19971, so today and the 29 days before
  // it stay whole.
  const int64_t before = shared::dayOf(svc.clock()) - svc.keepDays + 1;
  int64_t last = svc.trimmedBefore.load();
  // Of several threads that see a new cutoff, the exchange lets one through to trim; the others
  // return at once.
  if (before <= last || !svc.trimmedBefore.compare_exchange_strong(last, before)) return;
  try {
    const int64_t n = svc.store->keepTopOfDaysBefore(shared::dayText(before), svc.keepOfOldDays);
    if (n > 0 && svc.log)
      svc.log("replay store: " + std::to_string(n) + " replays of days before " + shared::dayText(before) +
              " removed, their top " + std::to_string(svc.keepOfOldDays) + " kept");
  } catch (const StoreError& e) {
    svc.trimmedBefore.store(last);  // tried again with the next daily post
    if (svc.log) svc.log("replay store: " + std::string(e.what()));
  }
}

void addReplayRoutes(std::vector<Route>& routes, ReplayService& svc) {
  routes.push_back({"POST", "/games-score-fb/replay_post.php", kMaxBody, RateClass::ScorePost,
                    [&svc](const httplib::Request& req, httplib::Response& res) {
    if (!req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
      return refuse(res, 400, "the body must be a form (application/x-www-form-urlencoded)");
    ReplayRecord r;
    std::string score, text;
    if (!field(req, res, "email", r.email) || !check(res, "email", checkEmail(r.email))) return;
    if (!field(req, res, "score", score) || !check(res, "score", checkDecimal(score, kMaxScore, r.claimed))) return;
    if (!field(req, res, "imei", r.imei) || !check(res, "imei", checkToken(r.imei, kMaxImei))) return;
    if (!field(req, res, "replay", text)) return;
    // A daily run names its day: today or yesterday (UTC), for players behind in time and late posts.
    std::optional<int64_t> day;
    // The day is optional: left empty, the post is an ordinary run, and both the seed test and the
    // trimming are skipped.
    if (!field(req, res, "day", r.day, false)) return;
    if (!r.day.empty()) {
      day = shared::parseDay(r.day);
      if (!day) return refuse(res, 400, "day: not a date YYYY-MM-DD");
      const int64_t today = shared::dayOf(svc.clock());
      // With today as day 20000, 19999 and 20000 pass, while 19998 and 20001 get 422.
      if (*day != today && *day != today - 1) return refuse(res, 422, "day: only today's and yesterday's runs are taken");
    }
    auto bytes = shared::base64Decode(text);
    if (!bytes) return refuse(res, 400, "replay: not base64");
    r.bytes = std::move(*bytes);
    const ReplayVerdict v = svc.verifier->verify(r.bytes);
    // A busy verifier has not judged the replay, so this returns before anything is stored.
    if (v.verdict == "busy") return refuse(res, 503, v.reason);
    r.score = v.score;
    r.total = v.total;
    r.frames = v.frames;
    r.verdict = v.verdict;
    r.reason = v.reason;
    // Only a replay that plays, as a player could have played it, to the score it claims ranks.
    if (v.ok && v.tools > 0) {
      // The first matching test names the verdict, so a replay that used tools and also misses its
      // claimed score is reported as tools. One the verifier failed matches no test and keeps the
      // verifier's own verdict and reason.
      r.verdict = "tools";
      r.reason = "the replay sets the game's fields or calls its operations (" + std::to_string(v.tools) + " times)";
    } else if (v.ok && day && v.seed != shared::dailySeed(*day)) {
      r.verdict = "not_daily";
      r.reason = "the replay is not played on the street of " + r.day;
    } else if (v.ok && v.score != r.claimed) {
      r.verdict = "claim";
      r.reason = "the replay plays to score " + std::to_string(v.score) + ", the post claims " + std::to_string(r.claimed);
    }
    r.time = svc.clock();
    int64_t id = 0;
    // Runs for refused replays too, which are stored with their verdict. One over the size cap is
    // left out and its id stays 0.
    if (r.bytes.size() <= svc.verifier->caps().maxBytes) {
      try {
        id = svc.store->add(r);
      } catch (const StoreError& e) {
        if (svc.log) svc.log("replay store: " + std::string(e.what()));
        return refuse(res, 503, "the replay could not be stored; try again");
      }
    }
    // Comes after the new replay is stored and whatever its verdict; a StoreError while trimming
    // is caught inside, so it cannot spoil this answer.
    if (day) trimOldDays(svc);
    if (r.verdict != "verified") return refuse(res, 422, r.verdict + ": " + r.reason);
    res.status = 200;
    res.set_content("OK " + std::to_string(r.score) + " " + std::to_string(id) + "\n", kText);
  }});

  routes.push_back({"GET", "/games-score-fb/replay_get.php", 0, RateClass::None,
                    [&svc](const httplib::Request& req, httplib::Response& res) {
    std::string idText;
    int64_t id = 0;
    if (!field(req, res, "id", idText) || !check(res, "id", checkDecimal(idText, INT64_C(999999999999), id))) return;
    std::string bytes;
    try {
      // A false return means there is no such replay and gives 404; a failing store throws and
      // gives 503 below.
      if (!svc.store->get(id, bytes)) return refuse(res, 404, "no replay " + idText);
    } catch (const StoreError& e) {
      if (svc.log) svc.log("replay store: " + std::string(e.what()));
      return refuse(res, 503, "the replay could not be read; try again");
    }
    res.set_content(bytes, "application/octet-stream");
  }});

  routes.push_back({"GET", "/games-score-fb/replay_board.php", 0, RateClass::None,
                    [&svc](const httplib::Request& req, httplib::Response& res) {
    std::string a, b, imei;
    int64_t start = 0, end = 0;
    if (!field(req, res, "start_limit", a) || !check(res, "start_limit", checkDecimal(a, 1000000000, start))) return;
    if (!field(req, res, "end_limit", b) || !check(res, "end_limit", checkDecimal(b, 1000000000, end))) return;
    if (end < start) return refuse(res, 400, "end_limit: must not be below start_limit");
    // end_limit is exclusive: 20 to 30 asks for ten records, ranked 21 to 30. Equal limits pass
    // and ask for none.
    if (end - start > kMaxLeaderboardSpan)
      return refuse(res, 400, "end_limit: at most " + std::to_string(kMaxLeaderboardSpan) + " records a request");
    if (!field(req, res, "device_imei", imei, false)) return;
    if (!imei.empty() && !check(res, "device_imei", checkToken(imei, kMaxImei))) return;
    std::string day;
    if (!field(req, res, "day", day, false)) return;
    // Unlike a post, the board takes a day of any age; parsing just checks the form, and the store
    // is given the text.
    if (!day.empty() && !shared::parseDay(day)) return refuse(res, 400, "day: not a date YYYY-MM-DD");
    std::vector<VerifiedBest> rows;
    try {
      rows = svc.store->top(start, end - start, imei, day);
    } catch (const StoreError& e) {
      if (svc.log) svc.log("replay store: " + std::string(e.what()));
      return refuse(res, 503, "the board could not be read; try again");
    }
    std::string body;
    // Raised before each line is written, so the first record after offset 20 is numbered 21.
    int64_t rank = start;
    for (const VerifiedBest& v : rows)
      body += std::to_string(++rank) + "~" + displayName(v.best.email) + "~" + std::to_string(v.best.score) + "~" +
              isoDate(v.best.time) + "~" + (v.best.ownDevice ? "1" : "0") + "~" + std::to_string(v.replayId) + "~";
    // The marker ends each successful answer, even one with records; its five tildes give it six
    // fields, as many as a record has.
    res.set_content(body + "No_Records~~~~~", kText);
  }});
}

}  // namespace server
