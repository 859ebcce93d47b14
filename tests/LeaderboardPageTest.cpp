// The leaderboard page against the real score server over loopback: records, none, a server
// that is down, the way in and out, and a posted score showing up on it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include "engine/GameObject.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "engine/UITextField.h"
#include "platform/net/CurlHttp.h"
#include "screens/UIManagerScript.h"
#include "services/LeaderboardManager.h"
#include "services/PostURL.h"
#include "support/GameFixture.h"
#include "support/ServerFixture.h"
#include "track/GameScript.h"

using namespace std::chrono_literals;
using Pages = velmora::UIManagerScript;
using velmora::LeaderboardManager;
using Record = velmora::LeaderboardManager::Record;

// ---- reading the server's answer ---------------------------------------------------------------

TEST(LeaderboardAnswer, ReadsRecordsUpToTheEndRecordAndRefusesWhatIsNotAnAnswer) {
  std::vector<Record> r;
  std::string why;
  ASSERT_TRUE(LeaderboardManager::parseAnswer("1~al***~1500~2025-12-23~1~2~bob***~900~2025-12-24~0~No_Records~~~~", r, why));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].rank, 1);
  EXPECT_EQ(r[0].name, "al***");
  EXPECT_EQ(r[0].score, 1500);
  EXPECT_TRUE(r[0].own);
  EXPECT_FALSE(r[1].own);
  ASSERT_TRUE(LeaderboardManager::parseAnswer(" No_Records ", r, why));
  EXPECT_TRUE(r.empty());
  // A long name is cut to what the row can hold.
  ASSERT_TRUE(LeaderboardManager::parseAnswer("1~" + std::string(100, 'n') + "~5~d~0~No_Records~~~~", r, why));
  EXPECT_EQ(r[0].name.size(), static_cast<size_t>(LeaderboardManager::MAX_NAME_CHARS));

  struct Bad {
    std::string text, why;
  };
  const Bad bad[] = {
      {"", "no end record"},
      {"<html>502 Bad Gateway</html>", "no end record"},
      {"1~al***~1500~2025-12-23~1", "no end record"},
      {"1~al***~1500~2025-12-23~1~2~bob", "no end record"},
      {"x~al***~1500~2025-12-23~1~No_Records~~~~", "record 1 has no rank or score"},
      {"1~al***~-5~2025-12-23~1~No_Records~~~~", "record 1 has no rank or score"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(LeaderboardManager::parseAnswer(b.text, r, why)) << b.text;
    EXPECT_NE(why.find(b.why), std::string::npos) << b.text << " -> " << why;
    EXPECT_TRUE(r.empty());
  }
}

// ---- the page in the game ----------------------------------------------------------------------

class LeaderboardPageTest : public testing_support::GameFixture {
 protected:
  platform::CurlHttp curl{1s, 5s, 64 * 1024};

  void SetUp() override {
    boot();
    platform::Services::http = &curl;  // the real client, to a real server on loopback
    step();
  }
  void pointAt(const std::string& url) {
    std::string err;
    ASSERT_TRUE(engine::Settings::set("score_server", url, err)) << err;
  }
  LeaderboardManager& page() { return *LeaderboardManager::leaderboardManager; }
  // Steps until the page has its answer (a real request takes real time).
  bool answered() {
    return stepUntil(
        [&] {
          std::this_thread::sleep_for(1ms);
          return page().status != LeaderboardManager::LOADING_TEXT;
        },
        5000);
  }
  std::string label(const std::string& name) { return obj(name)->get<engine::UILabel>()->text; }
  static void postScore(httplib::Client& c, const std::string& email, int score, const std::string& imei) {
    auto r = c.Post("/games-score-fb/score_post.php",
                    "email=" + httplib::detail::encode_query_param(email) + "&score=" + std::to_string(score) +
                        "&imei=" + imei + "&platform=4",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }
};

TEST_F(LeaderboardPageTest, ListsTheTopTenBestFirstAndMarksThisDevicesEntries) {
  testing_support::TestServer server("lb-page", "sqlite");
  auto c = server.client();
  for (int i = 1; i <= 12; ++i) postScore(*c, "runner" + std::to_string(i) + "@example.com", 100 * i, "other");
  postScore(*c, "me.myself@example.com", 650, device.id());
  pointAt(server.url());

  ASSERT_TRUE(click("MenuLeaderboardButton"));
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_LEADERBOARD);
  EXPECT_TRUE(on("leaderboardTemplate"));
  EXPECT_FALSE(on("mainMaenuTemplate"));
  EXPECT_EQ(label("LeaderboardStatus"), "Loading\xe2\x80\xa6");
  ASSERT_TRUE(answered());

  EXPECT_EQ(label("LeaderboardStatus"), "");
  EXPECT_EQ(page().rowsShown, 10);
  EXPECT_EQ(page().ownRowsShown, 1);
  struct Row {
    const char* n;
    const char* rank;
    const char* name;
    const char* score;
    bool own;
  };
  const Row rows[] = {{"01", "1", "runn***", "1200", false}, {"02", "2", "runn***", "1100", false},
                      {"07", "7", "me.m***", "650", true},    {"06", "6", "run***", "700", false},
                      {"10", "10", "run***", "400", false}};
  for (const Row& r : rows) {
    const std::string n = r.n;
    EXPECT_EQ(label("LeaderboardRank" + n), r.rank) << n;
    EXPECT_EQ(label("LeaderboardName" + n), r.name) << n;
    EXPECT_EQ(label("LeaderboardScore" + n), r.score) << n;
    EXPECT_EQ(on("LeaderboardOwn" + n), r.own) << n;
  }
  // The page asked for this device's entries by its own id, and nothing was logged of it.
  const std::string log = server.logWith("GET /games-score-fb/tarvelo_get_lb.php 200");
  EXPECT_NE(log.find("GET /games-score-fb/tarvelo_get_lb.php 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(device.id()), std::string::npos);

  backKey();
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  EXPECT_FALSE(on("leaderboardTemplate"));
  EXPECT_TRUE(on("mainMaenuTemplate"));
}

TEST_F(LeaderboardPageTest, SaysWhenThereAreNoScoresOrNoServer) {
  testing_support::TestServer server("lb-empty", "sqlite");
  struct Case {
    std::string url, status;
  };
  const Case cases[] = {
      {server.url(), "No scores yet"},
      {"http://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()), "Connection Error"},  // down
      {server.url() + "/no/such/place", "Connection Error"},  // an error page is no answer
      {"", "No score server set"},                           // no server set: said, not an error
  };
  for (const Case& c : cases) {
    pointAt(c.url);
    ASSERT_TRUE(click("MenuLeaderboardButton")) << c.url;
    ASSERT_TRUE(answered()) << c.url;
    EXPECT_EQ(label("LeaderboardStatus"), c.status) << c.url;
    EXPECT_EQ(page().rowsShown, 0) << c.url;
    EXPECT_FALSE(on("LeaderboardOwn01"));
    ASSERT_TRUE(click("LeaderboardBackButton"));
    EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  }
}

TEST_F(LeaderboardPageTest, FromTheResultsPageAndBackButNotFromUnderTheScoreForm) {
  testing_support::TestServer server("lb-results", "sqlite");
  pointAt(server.url());
  Pages::twinPositionToOutOFScreen(Pages::uiManagerScript->mainMaenuTemplate);
  Pages::twinPositionToCenterOFScreen(Pages::uiManagerScript->resultScreenTemplate);
  ASSERT_EQ(Pages::currentPage, Pages::PAGE_RESULT);

  ASSERT_TRUE(click("ResultSubmitButton"));  // the form is open
  click("ResultLeaderboardButton");
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_RESULT);
  ASSERT_TRUE(click("RegistrationCancelButton"));

  ASSERT_TRUE(click("ResultLeaderboardButton"));
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_LEADERBOARD);
  EXPECT_FALSE(on("resultScreenTemplate"));
  ASSERT_TRUE(answered());
  backKey();
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_RESULT);
  EXPECT_TRUE(on("resultScreenTemplate"));
  EXPECT_FALSE(on("leaderboardTemplate"));
  // The one back-key release went to the leaderboard page, not on to the results page's own.
  EXPECT_FALSE(velmora::GameScript::resetEntireGame);
}

TEST_F(LeaderboardPageTest, AScorePostedFromTheResultsPageAppearsOnTheLeaderboard) {
  testing_support::TestServer server("lb-post", "sqlite");
  pointAt(server.url());
  velmora::GameScript::currentRunningScore = 1200;
  velmora::GameScript::currentCoinsCollected = 50;
  Pages::twinPositionToOutOFScreen(Pages::uiManagerScript->mainMaenuTemplate);
  Pages::twinPositionToCenterOFScreen(Pages::uiManagerScript->resultScreenTemplate);
  ASSERT_TRUE(click("ResultSubmitButton"));
  velmora::PostURL::postURL->EmailLabel->text = "posted.runner@example.com";
  ASSERT_TRUE(click("RegistrationOkButton"));
  ASSERT_TRUE(stepUntil(
      [&] {
        std::this_thread::sleep_for(1ms);
        return eng->level() == 0;
      },
      5000))
      << "no restart after the post";
  EXPECT_EQ(server.store().bestOf("posted.runner@example.com"), 1700);

  // The game again from its level, as after the restart's start screens.
  eng.reset();
  engine::Registry::resetAll();
  boot();
  platform::Services::http = &curl;
  pointAt(server.url());
  step();
  ASSERT_TRUE(click("MenuLeaderboardButton"));
  ASSERT_TRUE(answered());
  EXPECT_EQ(label("LeaderboardName01"), "posted***");
  EXPECT_EQ(label("LeaderboardScore01"), "1700");
  EXPECT_TRUE(on("LeaderboardOwn01"));
}

// ---- from outside: the server from its README command, plain HTTP, the headless game ----------

TEST(LeaderboardFromOutside, TheGameShowsWhatWasPostedToTheRunningServer) {
  const auto dir = testing_support::copyOfSampleData("lb-outside");
  const int port = testing_support::freeLoopbackPort();
  testing_support::ServerProcess server(dir, port);
  httplib::Client http("127.0.0.1", port);
  // The game's own id lives in its profile: give it one whose score the server already holds.
  const std::string deviceId = "0123456789abcdef0123456789abcdef";
  const testing_support::TempProfile profile("lb-outside-profile");
  testing_support::setProfile(profile.path(), "--string DeviceId " + deviceId);
  for (const auto& [email, score, imei] : {std::tuple{"first.place@example.com", 9000, std::string("someone")},
                                           std::tuple{"second@example.com", 4000, deviceId}}) {
    auto r = http.Post("/games-score-fb/score_post.php",
                       "email=" + httplib::detail::encode_query_param(email) + "&score=" + std::to_string(score) +
                           "&imei=" + imei + "&platform=4",
                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(r) << server.log();
    ASSERT_EQ(r->status, 200);
  }
  const auto script = std::filesystem::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks" / "leaderboard.txt";
  int status = 0;
  // Real time passes between frames here only as fast as the simulator runs, so the answer
  // is waited for by frames: the run is long enough on any machine that answers at all.
  const std::string out = testing_support::runVelmora(
      "--headless --profile " + profile.path().string() + " --level 1 --frames 320 --script " + script.string() +
          " --setting score_server=http://127.0.0.1:" + std::to_string(port) +
          " --trace LeaderboardManager.status,LeaderboardManager.rowsShown,LeaderboardManager.ownRowsShown,"
          "UIManagerScript.currentPage",
      &status);
  ASSERT_EQ(status, 0) << out.substr(0, 2000);
  const auto trace = testing_support::traceLines(out);
  ASSERT_EQ(trace.size(), 320u);
  EXPECT_EQ(trace[4]["UIManagerScript.currentPage"], 15);
  // The simulator settles a request in the frame it is made, so the answer is on the page at
  // once ("Loading…" shows only while a real frame loop waits for it).
  EXPECT_EQ(trace[4]["LeaderboardManager.rowsShown"], 2) << server.log();
  EXPECT_EQ(trace[298]["LeaderboardManager.rowsShown"], 2) << server.log();
  EXPECT_EQ(trace[298]["LeaderboardManager.ownRowsShown"], 1);
  EXPECT_EQ(trace[298]["LeaderboardManager.status"], "");
  EXPECT_EQ(trace[299]["UIManagerScript.currentPage"], 4);
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  EXPECT_NE(server.log().find("GET /games-score-fb/tarvelo_get_lb.php 200"), std::string::npos) << server.log();
  std::filesystem::remove_all(dir);
}
