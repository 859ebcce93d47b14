// The score server under many concurrent clients, killed in the middle of a load, and started
// and stopped as its own program.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"
#include "support/ServerFixture.h"

using testing_support::ServerProcess;
using testing_support::TestServer;

namespace {

// httplib sends a ready-made body string as it is, so each post has to say that the string holds
// form fields.
const char* const kForm = "application/x-www-form-urlencoded";

// One post the server answered as accepted. The tests compare these pairs with the store
// afterwards, so a pair goes in only once the answer has arrived.
struct Acked {
  std::string email;
  int64_t score;
};

// Only the address is encoded, because it holds an '@'; the other values are digits, letters and a
// hyphen, which stand in a form body unchanged.
std::string form(const std::string& email, int64_t score) {
  return "email=" + httplib::detail::encode_query_param(email) + "&score=" + std::to_string(score) +
         "&imei=load-device&platform=4";
}

// A leaderboard answer is records of five fields ending with the end record.
bool wellFormedLeaderboard(const std::string& body) {
  // The end record is a field and four empty ones, so it brings four separators of its own.
  if (!body.ends_with("No_Records~~~~")) return false;
  // Separators plus one gives the fields. One record and the end record make 5 + 4 separators, so
  // 10 fields; an empty board makes 4, so 5 fields. A record cut short breaks the multiple of
  // five.
  const size_t fields = static_cast<size_t>(std::count(body.begin(), body.end(), '~')) + 1;
  return fields % 5 == 0;
}

}  // namespace

class ScoreServerLoad : public ::testing::TestWithParam<std::string> {};

// Sixteen threads post and read at once, then the main thread joins them and compares what they
// noted with the store itself. The answers are judged inside the threads, but the stored scores
// only after the join, when nothing is writing.
TEST_P(ScoreServerLoad, EveryAcceptedScoreIsStoredAndEveryAnswerWellFormed) {
  if (GetParam() == "postgresql") {
    const auto& cluster = testing_support::PostgresCluster::instance();
    // A machine without PostgreSQL skips this case, while a cluster that is there but did not
    // start fails it.
    if (cluster.absent()) GTEST_SKIP() << cluster.why();
    ASSERT_TRUE(cluster.ok()) << cluster.why();
  }
  TestServer server("load-" + GetParam(), GetParam());
  constexpr int kClients = 16, kPostsEach = 120;
  // Both outer vectors get their full size before a thread starts. Each thread then appends only
  // to the element of its own number, so these need no lock; only the counter of bad answers is
  // shared, and that is atomic.
  std::vector<std::vector<Acked>> acked(kClients);
  std::vector<std::vector<double>> latencies(kClients);
  std::atomic<int> badAnswers{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The client number is copied because the loop goes on changing it while the threads run.
    // Everything else is taken by reference and outlives them, as they are joined in this
    // function.
    clients.emplace_back([&, c] {
      auto http = server.client();
      for (int i = 0; i < kPostsEach; ++i) {
        // A few addresses post more than once, so that best scores are raised under load too.
        const std::string email = "p" + std::to_string(c) + "-" + std::to_string(i % 40) + "@load.example.com";
        // Scores rise with i, so a repeated address improves each time. With 120 posts over 40
        // addresses, p2-5 gets 2005, 2045 and 2085.
        const int64_t score = 1000 * c + i;
        const auto t0 = std::chrono::steady_clock::now();
        auto r = http->Post("/games-score-fb/score_post.php", form(email, score), kForm);
        latencies[c].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // The result is tested first, since a request that got no answer has no status or body to
        // read.
        if (r && r->status == 200 && r->body == "OK") acked[c].push_back({email, score});
        else ++badAnswers;
        // A read follows every tenth post, twelve for each client, so leaderboards are built while
        // other clients write. That makes 132 requests a client and 2112 in all.
        if (i % 10 == 9) {
          const auto t1 = std::chrono::steady_clock::now();
          auto lb = http->Get("/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=10&device_imei=load-device");
          latencies[c].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
          if (!lb || lb->status != 200 || !wellFormedLeaderboard(lb->body)) ++badAnswers;
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_EQ(badAnswers.load(), 0);
  int64_t posts = 0;
  std::vector<double> all;
  for (int c = 0; c < kClients; ++c) {
    posts += static_cast<int64_t>(acked[c].size());
    all.insert(all.end(), latencies[c].begin(), latencies[c].end());
    // Each address's best is its last (highest) accepted score.
    for (const Acked& a : acked[c]) EXPECT_GE(server.store().bestOf(a.email), a.score) << a.email;
    // When every post was accepted, the last 40 are i = 80 to 119, one for each address and its
    // highest, so here the best must match exactly. The size is compared first because subtracting
    // 40 from a smaller unsigned size would wrap.
    for (size_t i = acked[c].size() >= 40 ? acked[c].size() - 40 : 0; i < acked[c].size(); ++i)
      EXPECT_EQ(server.store().bestOf(acked[c][i].email), acked[c][i].score) << acked[c][i].email;
  }
  // 16 clients with 120 posts each give 1920. The store's count is of posts, not addresses, of
  // which there are only 640.
  EXPECT_EQ(posts, kClients * kPostsEach);
  EXPECT_EQ(server.store().postCount(), posts);  // nothing lost, nothing doubled
  std::sort(all.begin(), all.end());
  // The index needs the sorted list and is rounded down: for 2112 requests, 0.99 * 2111 gives
  // 2089. The speed figures are printed and not asserted, as they depend on the machine.
  const double p99 = all[static_cast<size_t>(0.99 * (all.size() - 1))];
  std::cout << "[ figures  ] " << GetParam() << ": " << all.size() << " requests from " << kClients << " clients in "
            << seconds << " s = " << static_cast<int>(all.size() / seconds) << " requests/s, p99 " << p99
            << " ms, mean " << [&] { double s = 0; for (double v : all) s += v; return s / all.size(); }() << " ms, " << posts << " scores accepted, " << (posts - server.store().postCount()) << " lost\n";
}

// The parameter doubles as the ending of the test's name, so a value added here may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, ScoreServerLoad, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Killed with SIGKILL in the middle of a load, on either store: every post it answered is
// there when it starts again.
class ScoreServerKilled : public ::testing::TestWithParam<std::string> {};

// Eight threads post until the server is killed, then the test opens the store itself and looks up
// each acknowledged post. Last, a second server starts on the same data and must serve it.
TEST_P(ScoreServerKilled, KilledDuringALoadKeepsEveryAcknowledgedScore) {
  const bool pg = GetParam() == "postgresql";
  if (pg) {
    const auto& cluster = testing_support::PostgresCluster::instance();
    if (cluster.absent()) GTEST_SKIP() << cluster.why();
    ASSERT_TRUE(cluster.ok()) << cluster.why();
  }
  // Only PostgreSQL needs a database made for it. The SQLite store is scores.db in the copied
  // folder, so no option is passed.
  const std::string database = pg ? testing_support::PostgresCluster::instance().freshDatabase() : "";
  const std::string onStore = pg ? " --database " + database : "";
  const auto dir = testing_support::copyOfSampleData("kill9");
  const int port = testing_support::freeLoopbackPort();
  // Written by all eight clients and polled by the main thread, hence the mutex. After the join it
  // is read without it.
  std::vector<Acked> acked;
  std::mutex ackedMutex;
  {
    // One address posting as fast as it can: the per-address limit is lifted for this load.
    ServerProcess proc(dir, port, "--post-rate 0" + onStore);
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client http("127.0.0.1", port);
        // Short timeouts, in seconds, let a request caught by the kill fail soon, so that the join
        // below is not held up.
        http.set_connection_timeout(1);
        http.set_read_timeout(2);
        for (int i = 0; !stop && i < 5000; ++i) {
          // Each post has an address of its own, so the best score stored for it must be exactly
          // the one posted, with no later post to hide a loss.
          const std::string email = "k" + std::to_string(c) + "-" + std::to_string(i) + "@kill.example.com";
          auto r = http.Post("/games-score-fb/score_post.php", form(email, i), kForm);
          if (r && r->status == 200) {
            std::lock_guard lock(ackedMutex);
            acked.push_back({email, i});
          } else if (!r) {
            return;  // the server is gone
          }
        }
      });
    }
    // Kill it mid-load, once a fair number of posts went through.
    for (int wait = 0; wait < 1000; ++wait) {
      {
        // The lock covers only the size check and is released before the sleep, or the clients
        // could not record their answers. The wait is bounded at 1000 turns of 5 ms.
        std::lock_guard lock(ackedMutex);
        if (acked.size() >= 300) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the server gets no chance to write anything more or close its
    // store.
    proc.signal(SIGKILL);
    // A death by signal is reported the way a shell does it, 128 plus the signal number: 137 here.
    EXPECT_EQ(proc.wait(), 128 + SIGKILL);
    stop = true;
    // Joined inside this block because the threads refer to the stop flag, which ends with it.
    for (auto& t : clients) t.join();
  }
  // If the wait ran out before 300 posts were answered, there was no real load to kill, so the
  // test stops here.
  ASSERT_GE(acked.size(), 300u);
  auto store = pg ? server::openPostgresStore(database) : server::openSqliteStore((dir / "scores.db").string());
  size_t lost = 0;
  for (const Acked& a : acked) {
    EXPECT_EQ(store->bestOf(a.email), a.score) << a.email;
    lost += store->bestOf(a.email) != a.score;
  }
  EXPECT_GE(store->postCount(), static_cast<int64_t>(acked.size()));  // a post may be stored but not yet answered
  std::cout << "[ figures  ] " << GetParam() << ": kill -9 after " << acked.size() << " acknowledged scores: "
            << store->postCount() << " stored, " << lost << " lost\n";
  // The test closes its own handle before the next server opens the same store.
  store.reset();

  // Started again on the same folder, it serves them.
  ServerProcess again(dir, port, onStore);
  httplib::Client http("127.0.0.1", port);
  auto lb = http.Get("/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=100&device_imei=x");
  ASSERT_TRUE(lb);
  EXPECT_EQ(lb->status, 200);
  // At least 300 addresses are stored, so a page of 100 is full: five separators for each record
  // and four in the end record, 504.
  EXPECT_EQ(std::count(lb->body.begin(), lb->body.end(), '~'), 100 * 5 + 4);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Stores, ScoreServerKilled, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Four server programs started at the same moment on one new store: every one comes up, and the
// posts each takes are all in the one store.
class ScoreServerProcesses : public ::testing::TestWithParam<std::string> {};

// Each round forks four servers on one empty store, sends five posts to each, stops them and
// counts the posts in the store. Starting them before waiting for any is what makes them meet
// while the store is being created.
TEST_P(ScoreServerProcesses, StartTogetherOnANewStoreAndShareIt) {
  const bool pg = GetParam() == "postgresql";
  if (pg) {
    const auto& cluster = testing_support::PostgresCluster::instance();
    if (cluster.absent()) GTEST_SKIP() << cluster.why();
    ASSERT_TRUE(cluster.ok()) << cluster.why();
  }
  constexpr int kServers = 4;
  const int rounds = pg ? 3 : 10;  // a new SQLite file is quick to make, and its races are rarer
  for (int round = 0; round < rounds; ++round) {
    const auto dir = testing_support::copyOfSampleData("together");
    const std::string database = pg ? testing_support::PostgresCluster::instance().freshDatabase() : "";
    std::vector<int> ports;
    std::vector<pid_t> pids;
    // Whatever fails below, no server outlives the round.
    struct Reaper {
      // A reference, so that emptying the list disarms the clean-up. A failed ASSERT returns from
      // the test at once, and this destructor is what still ends the servers.
      std::vector<pid_t>& pids;
      ~Reaper() {
        for (pid_t p : pids) ::kill(p, SIGKILL);
        for (pid_t p : pids) ::waitpid(p, nullptr, 0);
      }
    } reaper{pids};
    for (int i = 0; i < kServers; ++i) ports.push_back(testing_support::freeLoopbackPort());
    for (int i = 0; i < kServers; ++i) {
      const pid_t pid = ::fork();
      // The child must leave by exec or _exit. Returning would run the rest of the test a second
      // time, with its own copy of the reaper.
      if (pid == 0) {
        // The shell's exec replaces the shell with the server, so the pid kept by the parent is
        // the server's: signals reach it directly and waitpid gets its exit status.
        const std::string cmd = std::string("exec ") + VELMORA_SERVER_EXE + " --port " + std::to_string(ports[i]) +
                                " --data " + dir.string() + (pg ? " --database " + database : "") + " >>" +
                                (dir / ("server-" + std::to_string(i) + ".log")).string() + " 2>&1";
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      pids.push_back(pid);
    }
    for (int i = 0; i < kServers; ++i) {
      httplib::Client http("127.0.0.1", ports[i]);
      bool up = false;
      // Any HTTP answer counts as up, whatever its status. Up to 400 tries, 10 ms apart, allow for
      // a slow start.
      for (int t = 0; t < 400 && !(up = static_cast<bool>(http.Get("/"))); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(up) << "round " << round << ", server " << i << ": "
                      << testing_support::readFile(dir / ("server-" + std::to_string(i) + ".log"));
      for (int k = 0; k < 5; ++k) {
        auto r = http.Post("/games-score-fb/score_post.php", form("s" + std::to_string(i) + "-" + std::to_string(k) + "@together.example.com", k), kForm);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
      }
    }
    // All are told to stop before any is waited for, so they also shut down side by side on the
    // shared store.
    for (pid_t p : pids) ::kill(p, SIGTERM);
    for (pid_t p : pids) {
      int status = 0;
      ::waitpid(p, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    // These pids have been waited for and the system may give them to other processes, so the
    // reaper must not signal them.
    pids.clear();
    auto store = pg ? server::openPostgresStore(database) : server::openSqliteStore((dir / "scores.db").string());
    EXPECT_EQ(store->postCount(), kServers * 5) << "round " << round;
    store.reset();
    std::filesystem::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ScoreServerProcesses, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ScoreServerProcess, StopsCleanlyOnSigintSigtermAndSighup) {
  // Each signal gets a new server and folder, so every log holds one run only.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const auto dir = testing_support::copyOfSampleData("stop");
    const int port = testing_support::freeLoopbackPort();
    ServerProcess proc(dir, port);
    httplib::Client http("127.0.0.1", port);
    auto r = http.Get("/ads/getAdv.php?g_id=5&e_id=8&p_id=4");
    ASSERT_TRUE(r) << proc.log();
    // The one-byte answer is also what the log must show further down as "200 1B".
    EXPECT_EQ(r->body, "7");
    proc.signal(sig);
    EXPECT_EQ(proc.wait(), 0) << proc.log();
    // Read after the wait, when the server has written its last line.
    const std::string log = proc.log();
    EXPECT_NE(log.find("listening on http://127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /ads/getAdv.php 200 1B"), std::string::npos) << log;
    const char* said = sig == SIGINT ? "SIGINT, stopping" : sig == SIGTERM ? "SIGTERM, stopping" : "SIGHUP, stopping";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("velmora-server: stopped\n")) << log;
    std::filesystem::remove_all(dir);
  }
}

// Each case overwrites one file in a fresh copy of the sample data, so the message can only be
// about that file.
TEST(ScoreServerProcess, RefusesToStartOnABadDataFolderNamingTheFileAndEntry) {
  struct Case {
    std::string file, text, message;
  };
  const Case cases[] = {
      {"ad_config.json", "{\"8\": \"seven\"}", "ad_config.json: \"8\": the value must be an integer"},
      {"ad_config.json", "{\"x\": 1}", "ad_config.json: \"x\": the key must be an e_id"},
      {"promotion.json", "[1]", "promotion.json: must hold a JSON object"},
      {"promotion.json", "{\"id\": \"a~b\"}", "promotion.json: promotion: \"id\" must not hold \"~\""},
      {"house_ads.json", "{\"creatives\": [{\"id\": \"x\", \"format\": \"popup\", \"image\": \"a.png\", \"link\": \"https://e.org\"}]}",
       "house_ads.json: creatives[0]: \"format\" must be banner, interstitial or rewarded"},
      {"house_ads.json", "{\"creatives\": [{\"id\": \"x\", \"format\": \"banner\", \"image\": \"nope.png\", \"link\": \"https://e.org\"}]}",
       "house_ads.json: creatives[0]: creatives/nope.png is missing"},
      {"house_ads.json", "{\"creatives\": [{\"id\": \"x\", \"format\": \"rewarded\", \"image\": \"full_bike.png\", \"link\": \"https://e.org\", \"seconds\": 99}]}",
       "house_ads.json: creatives[0]: a rewarded creative needs \"seconds\" from 1 to 60"},
      {"version.json", "{\"latest\": 2}", "version.json: version: \"latest\" must be a string"},
  };
  for (const Case& c : cases) {
    const auto dir = testing_support::copyOfSampleData("baddata");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // server reads it.
    std::ofstream(dir / c.file) << c.text;
    int status = 0;
    const std::string out = testing_support::runServerProgram("--port 0 --data " + dir.string(), &status);
    EXPECT_EQ(status, 1) << out;
    // The message starts with the file's name, so joining it to the folder gives the full path the
    // server prints, followed by the reason.
    EXPECT_NE(out.find("velmora-server: " + (dir / c.message).string()), std::string::npos) << out;
    std::filesystem::remove_all(dir);
  }
}
