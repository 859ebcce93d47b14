// The server plays the replays it is sent with the game's own simulation: a run posted with
// its replay ranks on the verified board with the score the server computed, the same the
// game's verifier finds; a forged score, a damaged replay and a replay that sets the game's
// fields are refused with the reason and never rank. Replays are kept in both stores.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "app/ReplayPlay.h"
#include "server/ReplayRoutes.h"
#include "server/ReplayStore.h"
#include "shared/Base64.h"
#include "shared/DailyRun.h"
#include "support/ServerFixture.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const char* const kPost = "/games-score-fb/replay_post.php";

// Plays the script in the real game program without a window and returns the bytes of the replay
// it saved. Level and seed are fixed, so the script decides what differs between runs. Both
// temporary files are removed before it returns.
std::string simulatedReplay(const std::string& name, const std::string& script, int frames = 2000) {
  const fs::path s = writeTemp(name + ".txt", script), file = tempPath(name + ".vrp");
  int st = 0;
  runVelmora("--headless --memory-profile --level 1 --seed 7 --frames " + std::to_string(frames) + " --script " +
                 s.string() + " --save-replay " + file.string(),
             &st);
  // EXPECT and not ASSERT, because an ASSERT can only return from a function without a result.
  EXPECT_EQ(st, 0);
  // Binary mode keeps the bytes unchanged; the tests compare them exactly.
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(s);
  fs::remove(file);
  return bytes;
}

// The game runs once, on the first call, and the tests here share the result. The downloads are
// compared with these same bytes.
const std::string& playerRun() {
  static const std::string r = simulatedReplay(
      "server-replay-run",
      "at 3 click TutOnButton\nat 5 click PlayButton\nat 300 swipe left\nat 340 press Jump\nat 500 swipe right\n");
  return r;
}

// The replay may hold any byte, so it travels as base64 inside the form. The imei is the same for
// every address, which decides whose rows count as the asking device's own.
httplib::Result post(httplib::Client& c, const std::string& email, int64_t score, const std::string& replay) {
  httplib::Params p{{"email", email}, {"score", std::to_string(score)}, {"imei", "dev-1"},
                    {"replay", shared::base64Encode(replay)}};
  return c.Post(kPost, p);
}

// One run goes in with its true score, then four posts are refused, each for another reason. The
// boards are read after that, so a refused run that ranked anyway would show.
TEST(ServerReplay, OnlyReplaysThatPlayToTheirScoreRankOnTheVerifiedBoard) {
  const fs::path dir = copyOfSampleData("server-replays");
  const int port = freeLoopbackPort();
  ServerProcess srv(dir, port, "--board verified --verify-workers 2");
  httplib::Client c("127.0.0.1", port);
  // The answer to a replay post waits until the server has played the run, which takes longer than
  // a plain request.
  c.set_read_timeout(30);

  // What the game's own verifier finds, here in the test's build.
  const app::replay::Verdict local = app::replay::verifyBytes(playerRun(), VELMORA_DATA_DIR);
  // The rest of the test builds on this score, so there is no point in going on without it.
  ASSERT_TRUE(local.ok) << app::replay::verdictJson(local);

  auto good = post(c, "alice@example.com", local.score, playerRun());
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200) << good->body;
  // Finding the text at position 0 means the body starts with it. The space after the score keeps
  // a longer number from passing, such as 1205 for 120.
  EXPECT_EQ(good->body.rfind("OK " + std::to_string(local.score) + " ", 0), 0u) << good->body;

  // The last member is how the body of the refusal must begin, up to the colon; what follows it is
  // left open.
  struct Refusal {
    const char* what;
    std::string email;
    int64_t claim;
    std::string replay;
    const char* verdict;
  };
  // Five bytes are dropped from the end, so the replay begins as a good one and stops too early.
  std::string cut = playerRun().substr(0, playerRun().size() - 5);
  const Refusal refusals[] = {
      {"a forged score", "bob@example.com", local.score + 50000, playerRun(), "claim:"},
      {"a damaged replay", "carol@example.com", local.score, cut, "truncated:"},
      {"not a replay", "dave@example.com", local.score, "at 5 click PlayButton\n", "unreadable:"},
      {"fields set by a script", "erin@example.com", 0,
       simulatedReplay("server-replay-tools",
                       "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\nat 400 set PlayerController.stumble true\n"
                       "at 460 set PlayerController.stumble true\n"),
       "tools:"},
  };
  for (const Refusal& r : refusals) {
    auto res = post(c, r.email, r.claim, r.replay);
    ASSERT_TRUE(res) << r.what;
    EXPECT_EQ(res->status, 422) << r.what << ": " << res->body;
    EXPECT_EQ(res->body.rfind(r.verdict, 0), 0u) << r.what << ": " << res->body;
  }
  // A plain score post is still taken as it always was, but does not reach this board.
  httplib::Params forged{{"email", "mallory@example.com"}, {"score", "2000000"}, {"imei", "x"}, {"platform", "4"}};
  auto plain = c.Post("/games-score-fb/score_post.php", forged);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);

  auto board = c.Get("/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=10&device_imei=dev-1");
  ASSERT_TRUE(board);
  // One record, the verified run, as the leaderboard always gives it (rank~name~score~date~own).
  EXPECT_EQ(board->body.rfind("1~al***~" + std::to_string(local.score) + "~", 0), 0u) << board->body;
  // The field before the end record is 1 because the board is asked for with dev-1, the imei the
  // run was posted with.
  EXPECT_TRUE(board->body.ends_with("~1~No_Records~~~~")) << board->body;
  // This address shows as mal*** where it ranks, as the default board's test expects, so the three
  // letters are enough to find it.
  EXPECT_EQ(board->body.find("mal"), std::string::npos) << board->body;
  // The replay board names the replay, which downloads byte for byte.
  auto ids = c.Get("/games-score-fb/replay_board.php?start_limit=0&end_limit=10");
  ASSERT_TRUE(ids);
  const std::string& b = ids->body;
  // Steps over five separators to the sixth field of the first record, which holds the replay's
  // id; the next statement cuts it at the following separator.
  const size_t idAt = b.find('~', b.find('~', b.find('~', b.find('~', b.find('~') + 1) + 1) + 1) + 1) + 1;
  const std::string id = b.substr(idAt, b.find('~', idAt) - idAt);
  auto got = c.Get("/games-score-fb/replay_get.php?id=" + id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, playerRun());
  auto missing = c.Get("/games-score-fb/replay_get.php?id=999");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The server is stopped and waited for before its folder is deleted, so it is not using the
  // files any more.
  srv.signal(SIGTERM);
  srv.wait();
  fs::remove_all(dir);
}

// The counterpart of the test above: without the board option, the same plain post with no replay
// ranks first.
TEST(ServerReplay, TheDefaultBoardStaysAsItWas) {
  const fs::path dir = copyOfSampleData("server-replays-all");
  const int port = freeLoopbackPort();
  ServerProcess srv(dir, port);
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30);
  httplib::Params plainPost{{"email", "mallory@example.com"}, {"score", "2000000"}, {"imei", "x"}, {"platform", "4"}};
  ASSERT_TRUE(c.Post("/games-score-fb/score_post.php", plainPost));
  auto board = c.Get("/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=10&device_imei=x");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->body.rfind("1~mal***~2000000~", 0), 0u) << board->body;
  srv.signal(SIGTERM);
  srv.wait();
  fs::remove_all(dir);
}

// Gives each test an empty replay store of the kind the parameter names, and removes the SQLite
// files afterwards.
class ReplayStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      const auto& cluster = PostgresCluster::instance();
      // A skip or failure here keeps the test body from running, but TearDown still runs, with no
      // store and an empty path.
      if (cluster.absent()) GTEST_SKIP() << cluster.why();
      ASSERT_TRUE(cluster.ok()) << cluster.why();
      store_ = server::openPostgresReplayStore(PostgresCluster::instance().freshDatabase());
    } else {
      path_ = tempPath("replays.db");
      // A file left by a run that broke off would bring old replays into the tests.
      fs::remove(path_);
      store_ = server::openSqliteReplayStore(path_.string());
    }
  }
  void TearDown() override {
    store_.reset();
    // The store is closed first, then the database goes along with the two side files SQLite keeps
    // in write-ahead mode. Removing one that does not exist is no error. The path stays empty for
    // PostgreSQL, which has no file to remove.
    if (!path_.empty())
      for (const char* s : {"", "-wal", "-shm"}) fs::remove(path_.string() + s);
  }
  std::unique_ptr<server::ReplayStore> store_;
  fs::path path_;
};

TEST_P(ReplayStoreTest, KeepsEveryReplayAndRanksEachAddressesBestVerifiedRun) {
  auto rec = [](const std::string& email, int64_t score, const char* verdict, std::string bytes) {
    server::ReplayRecord r;
    r.email = email;
    // Gives dev-a, dev-b and dev-m, so the board can be asked for as one player's device.
    r.imei = "dev-" + email.substr(0, 1);
    r.claimed = r.score = score;
    r.verdict = verdict;
    r.reason = "";
    r.bytes = std::move(bytes);
    r.time = 86400 * 20000;
    return r;
  };
  // The length is given because the text starts with a zero byte, where a plain C string would
  // already end.
  const std::string binary("\x00\x01\xff\x7f zero inside", 15);
  const int64_t a1 = store_->add(rec("alice@example.com", 500, "verified", binary));
  store_->add(rec("alice@example.com", 900, "verified", "b"));
  store_->add(rec("bob@example.com", 700, "verified", "c"));
  store_->add(rec("mallory@example.com", 999999, "claim", "d"));  // kept, never ranked
  // Four replays leave two rows: alice with the better of her two, then bob. The refused run has
  // the highest score by far, so it would come first if the verdict were ignored.
  const auto top = store_->top(0, 10, "dev-b");
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].best.email, "alice@example.com");
  EXPECT_EQ(top[0].best.score, 900);
  EXPECT_FALSE(top[0].best.ownDevice);
  EXPECT_EQ(top[1].best.email, "bob@example.com");
  EXPECT_TRUE(top[1].best.ownDevice);
  // Starting at 1 skips alice and leaves only bob.
  EXPECT_EQ(store_->top(1, 10, "").size(), 1u);
  std::string bytes;
  ASSERT_TRUE(store_->get(a1, bytes));
  EXPECT_EQ(bytes, binary);
  EXPECT_FALSE(store_->get(a1 + 100, bytes));
}

TEST_P(ReplayStoreTest, DaysPastTheSettingKeepOnlyTheTopOfTheirBoardOnceADay) {
  // Returns the id the store gave, so that a test can ask later whether that replay is still
  // there. An empty day stands for a normal run.
  auto add = [&](const std::string& day, const std::string& email, int64_t score, const char* verdict = "verified") {
    server::ReplayRecord r;
    r.email = email;
    r.imei = "d";
    r.claimed = r.score = score;
    r.verdict = verdict;
    r.bytes = "x";
    r.day = day;
    return store_->add(r);
  };
  const std::string old = "2026-11-20", older = "2026-11-19", recent = "2026-12-20";
  add(old, "alice@example.com", 900);
  const int64_t aliceWorse = add(old, "alice@example.com", 500);  // not her best: off the board
  add(old, "bob@example.com", 700);
  const int64_t carol = add(old, "carol@example.com", 300);       // third: past the top two
  add(old, "mallory@example.com", 999999, "claim");               // refused runs go too
  // Three addresses with 100, 101 and 102 on each of an old day, a recent day and no day: only the
  // first group may shrink to two.
  for (int i = 0; i < 3; ++i) add(older, "p" + std::to_string(i) + "@example.com", 100 + i);
  for (int i = 0; i < 3; ++i) add(recent, "p" + std::to_string(i) + "@example.com", 100 + i);
  for (int i = 0; i < 3; ++i) add("", "p" + std::to_string(i) + "@example.com", 100 + i);  // normal runs

  // One hour into the day, in seconds since the epoch.
  int64_t now = (*shared::parseDay("2027-01-02")) * 86400 + 3600;
  // The service borrows the store through a plain pointer; the fixture still owns it and closes
  // it.
  server::ReplayService svc;
  svc.store = store_.get();
  // Captured by reference, so adding a day to the variable further down moves the service's time
  // too.
  svc.clock = [&now] { return now; };
  svc.keepDays = 30;  // 2026-12-04 and later are whole
  svc.keepOfOldDays = 2;
  // On the old day, alice's 900 and bob's 700 stay, while her 500 and carol's 300 go. The other
  // old day loses one of its three.
  server::trimOldDays(svc);
  const auto board = store_->top(0, 10, "", old);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].best.score, 900);
  EXPECT_EQ(board[1].best.score, 700);
  std::string bytes;
  EXPECT_FALSE(store_->get(aliceWorse, bytes));
  EXPECT_FALSE(store_->get(carol, bytes));
  EXPECT_EQ(store_->top(0, 10, "", older).size(), 2u);
  EXPECT_EQ(store_->top(0, 10, "", recent).size(), 3u);
  EXPECT_EQ(store_->top(0, 10, "").size(), 3u);
  // Once a day: another post the same day trims nothing; the next day does.
  add(old, "dave@example.com", 50);
  server::trimOldDays(svc);
  // Three rows show that the second call did nothing: dave's 50 is past the top two and would have
  // gone.
  EXPECT_EQ(store_->top(0, 10, "", old).size(), 3u);
  // A day later by the service's clock, the same call trims again and dave's run goes.
  now += 86400;
  server::trimOldDays(svc);
  EXPECT_EQ(store_->top(0, 10, "", old).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReplayStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(Base64, RoundTripsAndRefusesWhatIsNotIt) {
  // Lengths 0 to 3 cover each form of padding: none, two signs for one byte, one sign for two
  // bytes. The last text checks bytes that are not printable.
  for (const std::string& s : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\x00\xff\x10", 3)})
    EXPECT_EQ(shared::base64Decode(shared::base64Encode(s)), s);
  // Three bytes fill the first group of four characters; the one left over gives two characters
  // and two signs.
  EXPECT_EQ(shared::base64Encode("foob"), "Zm9vYg==");
  // In order: a length that is no multiple of four, a foreign character, a single character that
  // cannot make a byte, padding in the middle, and a line break at the end.
  for (const char* bad : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg==", "Zm9v\n"}) EXPECT_FALSE(shared::base64Decode(bad)) << bad;
}

}  // namespace

namespace {

// Fills the default board over HTTP, then lets the real game open its leaderboard page against
// this server and press WATCH. The game's trace tells what the page showed and where the replay
// was saved.
TEST(ServerReplay, TheLeaderboardPageMarksVerifiedRowsAndWatchDownloadsTheirReplay) {
  const fs::path dir = copyOfSampleData("server-replays-page");
  const int port = freeLoopbackPort();
  ServerProcess srv(dir, port);
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30);
  const app::replay::Verdict local = app::replay::verifyBytes(playerRun(), VELMORA_DATA_DIR);
  auto good = post(c, "alice@example.com", local.score, playerRun());
  ASSERT_TRUE(good);
  ASSERT_EQ(good->status, 200) << good->body;
  httplib::Params forged{{"email", "mallory@example.com"}, {"score", "2000000"}, {"imei", "x"}, {"platform", "4"}};
  ASSERT_TRUE(c.Post("/games-score-fb/score_post.php", forged));
  // The same address, score and imei as the replay post, now sent as a plain score.
  httplib::Params plain{{"email", "alice@example.com"}, {"score", std::to_string(local.score)}, {"imei", "dev-1"},
                        {"platform", "4"}};
  ASSERT_TRUE(c.Post("/games-score-fb/score_post.php", plain));

  // The page from the main menu: two rows, the second (alice's) verified; WATCH on it.
  const fs::path script = writeTemp("lb-watch.txt", "at 3 click MenuLeaderboardButton\nat 10 click LeaderboardWatch02\n");
  int st = 0;
  const std::string out =
      runVelmora("--headless --memory-profile --level 1 --frames 14 --script " + script.string() +
                     " --setting score_server=http://127.0.0.1:" + std::to_string(port) +
                     " --trace LeaderboardManager.rowsShown,LeaderboardReplays.verifiedRowsShown,ReplayViewer.lastWatched",
                 &st);
  ASSERT_EQ(st, 0) << out;
  const auto lines = traceLines(out);
  // One trace line for each of the 14 frames, so the indexes below are frames.
  ASSERT_EQ(lines.size(), 14u);
  // Frame 8 lies between the two clicks, so the page is open and WATCH has not been pressed yet.
  EXPECT_EQ(lines[8]["LeaderboardManager.rowsShown"], 2);
  EXPECT_EQ(lines[8]["LeaderboardReplays.verifiedRowsShown"], 1);
  const std::string watched = lines.back()["ReplayViewer.lastWatched"];
  // Checked before use, as the path is read and then deleted below.
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(readFile(watched), playerRun());
  fs::remove(watched);
  fs::remove(script);
  srv.signal(SIGTERM);
  srv.wait();
  fs::remove_all(dir);
}

}  // namespace
