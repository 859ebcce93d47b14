// The daily run: one street a UTC date, the same whoever plays it and whenever the run starts;
// the profile's streak of days in a row; the server's board of a day's verified runs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "engine/Registry.h"
#include "platform/Platform.h"
#include "platform/headless/MemoryProfileStore.h"
#include "services/DailyRun.h"
#include "shared/Base64.h"
#include "shared/DailyRun.h"
#include "support/ServerFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

TEST(DailyRun, DatesAndTheirSeeds) {
  EXPECT_EQ(shared::parseDay("1970-01-01").value_or(-1), -1);  // before the game's years
  EXPECT_EQ(shared::parseDay("2027-01-02").value(), 20820);
  EXPECT_EQ(shared::dayText(20820), "2027-01-02");
  EXPECT_EQ(shared::dayText(*shared::parseDay("2028-02-29")), "2028-02-29");
  for (const char* bad : {"2027-02-29", "2027-13-01", "2027-1-02", "27-01-02", "2027-01-32", "2027-01-02 ", ""})
    EXPECT_FALSE(shared::parseDay(bad)) << bad;
  EXPECT_EQ(shared::dayOf(20820 * 86400 + 86399), 20820);
  EXPECT_EQ(shared::dayOf(20821 * 86400), 20821);
  EXPECT_NE(shared::dailySeed(20820), shared::dailySeed(20821));
  EXPECT_LT(shared::dailySeed(20820), 1ull << 63);
}

TEST(DailyRun, TheSameDayLaysTheSameStreetWhenEverTheRunStarts) {
  // The street as the run sees it: the pieces on the road, where the character is and what it
  // collects, frame by frame (tools/daily-streets.py plays longer runs of it).
  // `page`: by the daily page's PLAY on a game booted on another seed (its menu's road is not the day's).
  auto street = [](const std::string& day, int playAt, bool page = false) {
    const std::string at = "at " + std::to_string(playAt);
    const fs::path s = writeTemp("daily-" + std::to_string(playAt) + ".txt",
                                 "at 1 click TutOnButton\n" + (page ? "at 3 click MenuDailyButton\n" + at + " click DailyPlayButton\n"
                                                                       : at + " click PlayButton\n"));
    const std::string out = runVelmora("--headless --memory-profile --level 1 --daily " + day + (page ? " --seed 99" : "") + " --frames " +
                                       std::to_string(playAt + 900) + " --script " + s.string() +
                                       " --trace GameScript.currentDistanceTravelled,GameScript.currentRunningScore,"
                                       "PlayerController.state,PlayerController.playerZ,GameScript.pathObject,"
                                       "GameScript.designObject");
    fs::remove(s);
    auto lines = traceLines(out);
    std::vector<nlohmann::json> run(lines.begin() + playAt, lines.end());
    for (auto& l : run) l.erase("frame");
    return run;
  };
  const auto a = street("2027-01-02", 5), b = street("2027-01-02", 90), other = street("2027-01-03", 5);
  ASSERT_EQ(a.size(), 900u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, street("2027-01-02", 5, true));
  EXPECT_NE(a, other);
  int st = 0;
  runVelmora("--headless --daily 2027-02-30", &st);
  EXPECT_EQ(st, 2);
}

// A run of the day started again (PLAY AGAIN after the daily page's PLAY) is on the day's street
// too, laid from the day's seed, not on the road the last run left.
TEST(DailyRun, PlayAgainPlaysTheStreetOfTheDayAgain) {
  const fs::path s = writeTemp("daily-again.txt", "at 1 click TutOnButton\nat 3 click MenuDailyButton\n"
                                                  "at 6 click DailyPlayButton\nat 1650 click ResultPlayAgainButton\n");
  const std::string out = runVelmora("--headless --memory-profile --level 1 --seed 5 --frames 1700 --script " +
                                     s.string() + " --trace PlayerController.runsStarted,GameScript.streetSeed,DailyRun.day");
  fs::remove(s);
  std::map<int, uint64_t> street;  // by run
  std::string day;  // the machine's date, as the page offered it
  for (const auto& l : traceLines(out)) {
    street[l["PlayerController.runsStarted"].get<int>()] = l["GameScript.streetSeed"];
    day = l["DailyRun.day"];
  }
  ASSERT_TRUE(shared::parseDay(day)) << day;
  ASSERT_EQ(street.size(), 3u) << out.substr(0, 400);  // before the first run, and two runs
  EXPECT_EQ(street[1], shared::dailySeed(*shared::parseDay(day)));
  EXPECT_EQ(street[2], street[1]);
}

struct StreakFixture : ::testing::Test {
  platform::MemoryProfileStore profile;
  void SetUp() override { platform::Services::profile = &profile; }
  void TearDown() override {
    platform::Services::profile = nullptr;
    engine::Registry::resetAll();
  }
  int play(const std::string& day) {
    velmora::DailyRun::begin(day);
    velmora::DailyRun::runStarted();
    return velmora::DailyRun::streak;
  }
};

TEST_F(StreakFixture, CountsDaysInARowAndNeverRisesForAClockSetBack) {
  EXPECT_EQ(play("2027-01-02"), 1);
  EXPECT_EQ(play("2027-01-02"), 1);  // a second run the same day
  EXPECT_EQ(play("2027-01-03"), 2);
  EXPECT_EQ(play("2027-01-04"), 3);
  EXPECT_EQ(play("2027-01-02"), 3);  // the clock set back
  EXPECT_EQ(play("2027-01-03"), 3);
  EXPECT_EQ(play("2027-01-07"), 1);  // two days missed
  EXPECT_EQ(profile.getInt(velmora::DailyRun::STREAK_KEY), 1);
  // The best total of the day, a new day starting from its first.
  velmora::DailyRun::runFinished(500);
  velmora::DailyRun::runFinished(300);
  EXPECT_EQ(velmora::DailyRun::best, 500);
  play("2027-01-08");
  velmora::DailyRun::runFinished(200);
  EXPECT_EQ(velmora::DailyRun::best, 200);
  // A normal run counts nothing.
  velmora::DailyRun::begin("");
  velmora::DailyRun::runStarted();
  EXPECT_EQ(profile.getInt(velmora::DailyRun::STREAK_KEY), 2);
}

TEST(DailyRun, TheServerKeepsABoardOfTodaysAndYesterdaysVerifiedDailyRuns) {
  const int64_t today = shared::dayOf(static_cast<int64_t>(std::time(nullptr)));
  // `street`: "--daily DAY", or a seed the game boots on and runs on without choosing a street.
  auto dailyReplay = [](const std::string& street) {
    const fs::path s = writeTemp("daily-post.txt", "at 3 click TutOnButton\nat 5 click PlayButton\n"),
                   f = tempPath("daily-post.vrp");
    runVelmora("--headless --memory-profile --level 1 " + street + " --frames 2500 --script " + s.string() +
               " --save-replay " + f.string());
    const std::string bytes = readFile(f);
    fs::remove(s);
    fs::remove(f);
    return bytes;
  };
  const fs::path dir = copyOfSampleData("daily-server");
  const int port = freeLoopbackPort();
  ServerProcess srv(dir, port);
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30);
  struct Case {
    std::string day, playedOn;
    int status;
  };
  const auto daily = [](int64_t d) { return "--daily " + shared::dayText(d); };
  const Case cases[] = {
      {shared::dayText(today), daily(today), 200},
      {shared::dayText(today - 1), daily(today - 1), 200},
      {shared::dayText(today - 7), daily(today - 7), 422},  // last week's: too late
      {shared::dayText(today), daily(today - 1), 422},      // yesterday's street posted as today's
      // The day's seed, but the road its boot laid: not the day's street.
      {shared::dayText(today), "--seed " + std::to_string(shared::dailySeed(today)), 422},
  };
  int n = 0;
  for (const Case& k : cases) {
    const std::string replay = dailyReplay(k.playedOn);
    // Its score, as the game's own verification finds it (the first word after OK).
    httplib::Params probe{{"email", "probe" + std::to_string(n) + "@example.com"}, {"score", "0"}, {"imei", "p"},
                          {"replay", shared::base64Encode(replay)}};
    auto p = c.Post("/games-score-fb/replay_post.php", probe);
    ASSERT_TRUE(p);
    const std::string claim = p->body.substr(p->body.find("plays to score ") + 15, p->body.find(',') - p->body.find("plays to score ") - 15);
    httplib::Params form{{"email", "player" + std::to_string(n++) + "@example.com"}, {"score", claim}, {"imei", "d"},
                         {"day", k.day}, {"replay", shared::base64Encode(replay)}};
    auto res = c.Post("/games-score-fb/replay_post.php", form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, k.status) << k.day << " / " << k.playedOn << ": " << res->body;
  }
  auto board = c.Get("/games-score-fb/replay_board.php?start_limit=0&end_limit=10&day=" + shared::dayText(today));
  ASSERT_TRUE(board);
  EXPECT_EQ(board->body.rfind("1~pla***~", 0), 0u) << board->body;
  // One verified run today: six fields, then the end record.
  const std::string& b = board->body;
  EXPECT_EQ(std::count(b.begin(), b.begin() + static_cast<long>(b.find("No_Records")), '~'), 6) << b;
  auto normal = c.Get("/games-score-fb/replay_board.php?start_limit=0&end_limit=10");
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->body, "No_Records~~~~~");  // daily runs are not on the normal board
  srv.signal(SIGTERM);
  srv.wait();
  fs::remove_all(dir);
}

}  // namespace
