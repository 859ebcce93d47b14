// The daily page: the day, the player's best and streak, today's board of daily runs with the
// player's rank and yesterday's winner from the score server (or words saying why not), and
// PLAY starting the run on the street of the day, reached by mouse, keys and pad alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "engine/UIFocus.h"
#include "screens/DailyPageManager.h"
#include "screens/UIManagerScript.h"
#include "services/DailyRun.h"
#include "services/Ghost.h"
#include "services/LeaderboardManager.h"
#include "services/LeaderboardReplays.h"
#include "shared/DailyRun.h"
#include "support/GameFixture.h"
#include "support/ServerFixture.h"
#include "support/Simulate.h"

using Pages = velmora::UIManagerScript;
using velmora::DailyPageManager;
using velmora::DailyRun;

namespace {

constexpr const char* kServer = "http://scores.test";
constexpr const char* kBoard = "http://scores.test/games-score-fb/replay_board.php?start_limit=0&end_limit=";

std::string records(int n, int ownRank) {
  std::string s;
  for (int i = 1; i <= n; ++i)
    s += std::to_string(i) + "~run" + std::to_string(i) + "***~" + std::to_string(10000 - i) + "~2027-01-02~" +
         (i == ownRank ? "1" : "0") + "~" + std::to_string(500 + i) + "~";
  return s + "No_Records~~~~~";
}

class DailyPageTest : public testing_support::GameFixture {
 protected:
  void SetUp() override {
    DailyRun::calendarDay = "2027-01-02";  // day 20820
    profile.setInt("SetPlayerProfile", 1);
  }
  void TearDown() override {
    DailyRun::calendarDay.clear();
    DailyRun::clockSeconds = nullptr;
    DailyRun::wholeSession = false;
    GameFixture::TearDown();
  }
  void bootPage(const std::string& server) {
    boot();
    std::string err;
    ASSERT_TRUE(engine::Settings::set("score_server", server, err)) << err;
    step();
    ASSERT_TRUE(click("MenuDailyButton"));
    ASSERT_EQ(Pages::currentPage, Pages::PAGE_DAILY);
  }
  std::string label(const std::string& name) { return obj(name)->get<engine::UILabel>()->text; }
  DailyPageManager& page() { return *DailyPageManager::dailyPage; }
  void key(engine::NavKey k) {
    engine::Input::beginFrame();
    engine::UIFocus::key(eng->scene(), k);
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
};

TEST_F(DailyPageTest, ShowsTheDayTheBestTheStreakTodaysTopTenTheRankAndYesterdaysWinner) {
  profile.setInt("DailyBest", 4321);
  profile.setInt("DailyBestDay", 20820);
  profile.setInt("DailyStreak", 3);
  profile.setInt("DailyLastDay", 20819);  // yesterday: the streak still stands
  http.answerPrefix(kBoard + std::string("100&"), {200, records(14, 12)});
  http.answerPrefix(kBoard + std::string("1&"), {200, records(1, 0)});
  bootPage(kServer);
  EXPECT_EQ(label("DailyDate"), "2027-01-02 (UTC)");
  EXPECT_EQ(label("DailyBest"), "Your best today: 4321");
  EXPECT_EQ(label("DailyStreak"), "Streak: 3 days");
  EXPECT_EQ(page().status, velmora::LeaderboardManager::LOADING_TEXT);
  step(2);
  EXPECT_EQ(page().status, "");
  EXPECT_EQ(page().rowsShown, 10);
  EXPECT_EQ(label("DailyName01"), "run1***");
  EXPECT_EQ(label("DailyScore10"), "9990");
  EXPECT_EQ(page().ownRank, 12);
  EXPECT_EQ(label("DailyYourRank"), "Your rank today: 12");
  EXPECT_EQ(label("DailyWinner"), "Yesterday's best: run1***  9999");
  EXPECT_TRUE(on("DailyWatchButton"));
  // Today's board and yesterday's, each by its day, with this device named for the marks.
  bool today = false, yesterday = false;
  for (const auto& c : http.calls()) {
    today |= c.url.find("end_limit=100&device_imei=headless-device-0001&day=2027-01-02") != std::string::npos;
    yesterday |= c.url.find("end_limit=1&device_imei=headless-device-0001&day=2027-01-01") != std::string::npos;
  }
  EXPECT_TRUE(today && yesterday);
  // WATCH downloads yesterday's winning replay.
  http.clearCalls();
  ASSERT_TRUE(click("DailyWatchButton"));
  ASSERT_EQ(http.calls().size(), 1u);
  EXPECT_EQ(http.calls()[0].url, "http://scores.test/games-score-fb/replay_get.php?id=501");
}

// RACE downloads yesterday's winning run and starts a normal run racing it.
TEST_F(DailyPageTest, RaceStartsANormalRunAgainstYesterdaysWinner) {
  http.answerPrefix(kBoard + std::string("100&"), {200, records(3, 0)});
  http.answerPrefix(kBoard + std::string("1&"), {200, records(1, 0)});
  http.answerPrefix("http://scores.test/games-score-fb/replay_get.php?id=501", {200, "the replay's bytes"});
  bootPage(kServer);
  step(2);
  ASSERT_TRUE(on("DailyRaceButton"));
  ASSERT_TRUE(click("DailyRaceButton"));
  step(2);
  EXPECT_TRUE(velmora::Ghost::raceRequested);
  EXPECT_NE(velmora::Ghost::raceFile.find("velmora-board-replay-501.vrp"), std::string::npos) << velmora::Ghost::raceFile;
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_NONE);
  EXPECT_EQ(DailyRun::day, "");
  std::filesystem::remove(velmora::Ghost::raceFile);
}

TEST_F(DailyPageTest, SaysInWordsWhyThereIsNoBoard) {
  struct Case {
    const char* name;
    std::string server;
    platform::FakeHttp::Answer today;
    std::string status, rank;
  };
  const Case cases[] = {
      {"no score server", "", {}, "No score server set", "Ranks come from a score server"},
      {"no runs today", kServer, {200, "No_Records~~~~~"}, DailyPageManager::EMPTY_TEXT,
       "Not on today's board yet"},
      {"server down", kServer, {0, "", "connection refused"}, "Connection Error", ""},
      {"not a board (five fields a record)", kServer, {200, "1~al***~15~2027-01-02~0~No_Records~~~~"}, "Connection Error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.answerPrefix(kBoard + std::string("100&"), c.today);
    http.answerPrefix(kBoard + std::string("1&"), {200, "No_Records~~~~~"});
    profile.setInt("DailyStreak", 5);
    profile.setInt("DailyLastDay", 20817);  // days missed since: the streak is gone
    bootPage(c.server);
    step(2);
    EXPECT_EQ(page().status, c.status);
    EXPECT_EQ(label("DailyStatus"), c.status);
    EXPECT_EQ(label("DailyYourRank"), c.rank);
    EXPECT_EQ(label("DailyBest"), "Your best today: no run yet");
    EXPECT_EQ(label("DailyStreak"), "Streak: 0 days");
    EXPECT_EQ(page().rowsShown, 0);
    EXPECT_FALSE(on("DailyWatchButton"));
    eng.reset();
  }
}

TEST_F(DailyPageTest, KeysReachEveryButtonAndPlayStartsTheRunOnTheStreetOfTheDay) {
  http.answerPrefix(kBoard + std::string("100&"), {200, records(3, 0)});
  http.answerPrefix(kBoard + std::string("1&"), {200, records(1, 0)});
  bootPage(kServer);
  step(2);
  // The first key shows the focus on PLAY; the others are reached from it.
  key(engine::NavKey::Down);
  EXPECT_EQ(engine::UIFocus::focusedName(), "DailyPlayButton");
  key(engine::NavKey::Right);
  EXPECT_EQ(engine::UIFocus::focusedName(), "DailyBackButton");
  key(engine::NavKey::Up);
  EXPECT_EQ(engine::UIFocus::focusedName(), "DailyWatchButton");
  // Back (key or button) returns to the menu; the menu's DAILY comes back here.
  backKey();
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  EXPECT_EQ(engine::UIFocus::focusedName(), "PlayButton");
  ASSERT_TRUE(click("MenuDailyButton"));
  step(2);
  EXPECT_EQ(engine::UIFocus::focusedName(), "DailyPlayButton") << "the focus follows onto the page's PLAY";
  key(engine::NavKey::Select);
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_NONE);
  EXPECT_FALSE(on("dailyTemplate"));
  EXPECT_EQ(DailyRun::day, "2027-01-02");
  step(5);
  EXPECT_EQ(eng->seed(), shared::dailySeed(20820));
  EXPECT_EQ(DailyRun::streak, 1);
  EXPECT_EQ(profile.getInt("DailyLastDay"), 20820);
}

TEST_F(DailyPageTest, AGameLeftOpenPastMidnightUtcOffersTheNewDay) {
  // The game's clock at 23:00 UTC of 2027-01-02; the day of --daily never moves.
  DailyRun::clockDay0 = 20820;
  DailyRun::clockSeconds = [this] { return clock.total() + 11 * 3600.0; };
  profile.setInt("DailyStreak", 4);
  profile.setInt("DailyLastDay", 20820);
  http.answerPrefix(kBoard, {200, "No_Records~~~~~"});
  bootPage(kServer);
  EXPECT_EQ(label("DailyDate"), "2027-01-02 (UTC)");
  clock.advance(3599.0);
  step();
  EXPECT_EQ(label("DailyDate"), "2027-01-02 (UTC)");
  clock.advance(1.0);  // midnight, with the page open
  step();
  EXPECT_EQ(label("DailyDate"), "2027-01-03 (UTC)");
  EXPECT_EQ(label("DailyStreak"), "Streak: 4 days");  // still standing: yesterday was played
  bool asked = false;
  for (const auto& c : http.calls()) asked |= c.url.find("&day=2027-01-03") != std::string::npos;
  EXPECT_TRUE(asked) << "the new day's board";
  backKey();
  clock.advance(86400.0);  // a day on, the page opened again: 2027-01-03 was missed
  ASSERT_TRUE(click("MenuDailyButton"));
  EXPECT_EQ(label("DailyDate"), "2027-01-04 (UTC)");
  EXPECT_EQ(label("DailyStreak"), "Streak: 0 days");
  ASSERT_TRUE(click("DailyPlayButton"));
  step(5);
  EXPECT_EQ(eng->seed(), shared::dailySeed(20822));
  EXPECT_EQ(DailyRun::streak, 1);
  eng.reset();
  DailyRun::wholeSession = true;  // --daily 2027-01-02
  DailyRun::calendarDay = "2027-01-02";
  bootPage(kServer);
  EXPECT_EQ(label("DailyDate"), "2027-01-02 (UTC)");
  DailyRun::clockSeconds = nullptr;
  DailyRun::wholeSession = false;
}

TEST_F(DailyPageTest, TheMenusPlayAfterADailyRunIsANormalRun) {
  bootPage("");
  ASSERT_TRUE(click("DailyPlayButton"));
  EXPECT_EQ(DailyRun::day, "2027-01-02");
  eng.reset();
  boot();
  step();
  DailyRun::day = "2027-01-02";  // as a session left it after a daily run
  ASSERT_TRUE(click("PlayButton"));
  EXPECT_EQ(DailyRun::day, "");
  step(5);
  EXPECT_EQ(eng->seed(), 1u);
  EXPECT_FALSE(profile.hasKey("DailyLastDay"));
}

}  // namespace

namespace {

// A run started from the daily page keeps its street as an input: its replay verifies on any
// later day (the verifying program's own daily page would offer another street).
TEST(DailyPageReplay, ARunFromTheDailyPageVerifiesOnAnyDay) {
  namespace fs = std::filesystem;
  using namespace testing_support;
  const fs::path s = writeTemp("daily-page.txt", "at 3 click TutOnButton\nat 5 click MenuDailyButton\nat 8 click DailyPlayButton\n"),
                 f = tempPath("daily-page.vrp");
  runVelmora("--headless --memory-profile --level 1 --daily 2027-01-01 --frames 2500 --script " + s.string() +
             " --save-replay " + f.string());
  int status = -1;
  const std::string out = runVelmora("replay verify " + f.string(), &status);
  fs::remove(s);
  fs::remove(f);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\"seed\":" + std::to_string(shared::dailySeed(*shared::parseDay("2027-01-01")))), std::string::npos)
      << out;
}

}  // namespace
