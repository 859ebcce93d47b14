// The score stores on their own, on SQLite and on PostgreSQL: tables made by many servers that
// start together, an old database brought up to date from its posts, a newer one refused and
// left alone, several posts of one address committed together, and pages deep in the board.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"
#include "server/StoreSchema.h"
#include "support/ServerFixture.h"

namespace {

// The tables as the first servers made them, before their steps were numbered.
const char* const kOldSqlite = R"sql(
CREATE TABLE scores (id INTEGER PRIMARY KEY, email TEXT NOT NULL, score INTEGER NOT NULL, imei TEXT NOT NULL,
                     platform TEXT NOT NULL, time INTEGER NOT NULL);
CREATE INDEX scores_email_imei ON scores(email, imei);
CREATE TABLE best (email TEXT PRIMARY KEY, score INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE INDEX best_order ON best(score DESC, time, email);
)sql";
const char* const kOldPostgres = R"sql(
CREATE TABLE scores (id BIGSERIAL PRIMARY KEY, email TEXT NOT NULL, score BIGINT NOT NULL, imei TEXT NOT NULL,
                     platform TEXT NOT NULL, time BIGINT NOT NULL);
CREATE INDEX scores_email_imei ON scores(email, imei);
CREATE TABLE best (email TEXT PRIMARY KEY, score BIGINT NOT NULL, time BIGINT NOT NULL);
CREATE INDEX best_order ON best(score DESC, time, email);
)sql";

}  // namespace

class ScoreStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (postgres()) {
      auto& cluster = testing_support::PostgresCluster::instance();
      if (cluster.absent()) GTEST_SKIP() << cluster.why();
      ASSERT_TRUE(cluster.ok()) << cluster.why();
      target_ = cluster.freshDatabase();
    } else {
      std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::replace(name.begin(), name.end(), '/', '-');
      target_ = testing_support::tempPath("store-" + name + ".db").string();
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(target_ + end);
    }
  }
  void TearDown() override {
    if (!postgres())
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(target_ + end);
  }
  bool postgres() const { return GetParam() == "postgresql"; }
  std::unique_ptr<server::ScoreStore> open() {
    return postgres() ? server::openPostgresStore(target_) : server::openSqliteStore(target_);
  }

  // Runs SQL on the database directly, as an operator or an older server would; the first
  // column of the last row it answers, "" for none.
  std::string sql(const std::string& text) {
    std::string out;
    if (postgres()) {
      PGconn* c = PQconnectdb(target_.c_str());
      PGresult* r = PQexec(c, text.c_str());
      const ExecStatusType st = PQresultStatus(r);
      EXPECT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << PQerrorMessage(c) << text;
      if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, PQntuples(r) - 1, 0);
      PQclear(r);
      PQfinish(c);
    } else {
      sqlite3* db = nullptr;
      sqlite3_open(target_.c_str(), &db);
      char* err = nullptr;
      sqlite3_exec(
          db, text.c_str(),
          [](void* o, int n, char** v, char**) {
            if (n > 0 && v[0]) *static_cast<std::string*>(o) = v[0];
            return 0;
          },
          &out, &err);
      EXPECT_EQ(err, nullptr) << (err ? err : "") << text;
      sqlite3_free(err);
      sqlite3_close(db);
    }
    return out;
  }
  std::string version() {
    return postgres() ? sql("SELECT MAX(version) FROM schema_steps") : sql("PRAGMA user_version");
  }
  static std::string names(const std::vector<server::BestScore>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.email.substr(0, r.email.find('@')) + ":" + std::to_string(r.score) + " ";
    return out;
  }

  std::string target_;
};

TEST_P(ScoreStoreTest, ManyServersStartTogetherOnANewDatabase) {
  constexpr int kServers = 8, kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    if (round > 0) SetUp();  // a new database each round
    std::latch ready(kServers);
    std::vector<std::string> errors(kServers);
    std::vector<std::thread> starts;
    for (int i = 0; i < kServers; ++i) {
      starts.emplace_back([&, i] {
        ready.arrive_and_wait();
        try {
          auto store = open();
          store->add({"p" + std::to_string(i) + "@start.example.com", 100 + i, "d", "4", 1766448000});
        } catch (const std::exception& e) {
          errors[i] = e.what();
        }
      });
    }
    for (auto& t : starts) t.join();
    for (int i = 0; i < kServers; ++i) EXPECT_EQ(errors[i], "") << "round " << round << ", server " << i;
    auto store = open();
    EXPECT_EQ(store->postCount(), kServers);
    EXPECT_EQ(store->top(0, 100, "d").size(), static_cast<size_t>(kServers));
    EXPECT_EQ(version(), std::to_string(server::kSchemaVersion));
    if (postgres()) {
      EXPECT_EQ(sql("SELECT COUNT(*) FROM schema_steps"), std::to_string(server::kSchemaVersion));  // each step once
    }
  }
}

// The best table is made again from the posts, which are the record: the old table held the
// bests ordered by date and address, and here is even wrong.
TEST_P(ScoreStoreTest, AnOldDatabaseIsBroughtUpToDateFromItsPosts) {
  sql(postgres() ? kOldPostgres : kOldSqlite);
  sql("INSERT INTO scores(email, score, imei, platform, time) VALUES"
      "('zoe@old.example.com', 500, 'z', '4', 1000),"
      "('amy@old.example.com', 500, 'a', '4', 1000),"  // the same second, after zoe
      "('zoe@old.example.com', 500, 'z2', '4', 3000),"  // equal: zoe keeps her first
      "('bob@old.example.com', 200, 'b', '4', 2000),"
      "('bob@old.example.com', 700, 'b', '4', 4000),"
      "('cy@old.example.com', 300, 'c', '4', 1500)");
  sql("INSERT INTO best(email, score, time) VALUES('ghost@old.example.com', 999, 1)");
  auto store = open();
  EXPECT_EQ(version(), std::to_string(server::kSchemaVersion));
  const auto rows = store->top(0, 10, "z2");
  EXPECT_EQ(names(rows), "bob:700 zoe:500 amy:500 cy:300 ");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].time, 1000);
  EXPECT_TRUE(rows[1].ownDevice);
  EXPECT_EQ(store->postCount(), 6);
  // Opened again, nothing is done twice.
  store.reset();
  store = open();
  EXPECT_EQ(names(store->top(0, 10, "")), "bob:700 zoe:500 amy:500 cy:300 ");
}

TEST_P(ScoreStoreTest, ANewerDatabaseIsRefusedAndLeftAsItIs) {
  open()->add({"kept@example.com", 10, "d", "4", 1766448000});
  const int newer = server::kSchemaVersion + 1;
  sql(postgres() ? "INSERT INTO schema_steps(version, applied) VALUES(" + std::to_string(newer) + ", 0)"
                 : "PRAGMA user_version = " + std::to_string(newer));
  try {
    open();
    ADD_FAILURE() << "opened a database of schema version " << newer;
  } catch (const server::StoreError& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find("newer velmora-server (schema version " + std::to_string(newer) + ", this server knows up to " +
                       std::to_string(server::kSchemaVersion) + ")"),
              std::string::npos)
        << why;
    EXPECT_EQ(why.find("PASSWORD"), std::string::npos);
  }
  EXPECT_EQ(version(), std::to_string(newer));
  EXPECT_EQ(sql("SELECT COUNT(*) FROM scores"), "1");
}

// Posts committed together: an address posting twice in one transaction keeps its higher, and
// of equal ones its first; ties across addresses follow the order of the posts.
TEST_P(ScoreStoreTest, PostsCommittedTogetherKeepTheFirstOfEqualBests) {
  auto store = open();
  const std::vector<server::ScorePost> batch = {
      {"cat@b.example.com", 100, "d1", "4", 10}, {"cat@b.example.com", 300, "d2", "4", 20},
      {"ann@b.example.com", 300, "d3", "4", 30}, {"cat@b.example.com", 300, "d4", "4", 40},
      {"bo@b.example.com", 2147483647, "d5", "4", 50},
  };
  store->addAll(batch);
  const auto rows = store->top(0, 10, "d4");
  EXPECT_EQ(names(rows), "bo:2147483647 cat:300 ann:300 ");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].time, 20);
  EXPECT_TRUE(rows[1].ownDevice);
  EXPECT_EQ(store->postCount(), 5);
  EXPECT_EQ(store->bestOf("cat@b.example.com"), 300);
  EXPECT_EQ(store->bestOf("nobody@b.example.com"), -1);
}

// A page deep in the leaderboard is found from the bests counted by band of scores: it must be
// exactly the slice of the whole board, ties and own-device flags included, across band edges,
// after bests moved from band to band, and empty past the last best.
TEST_P(ScoreStoreTest, DeepPagesAreSlicesOfTheWholeBoard) {
  auto store = open();
  constexpr int kAddresses = 3000;
  const auto post = [](int i, int64_t score, int64_t time) {
    return server::ScorePost{"a" + std::to_string(i) + "@deep.example.com", score, "d" + std::to_string(i % 7), "4",
                             time};
  };
  std::vector<server::ScorePost> posts;
  for (int i = 0; i < kAddresses; ++i) posts.push_back(post(i, (i * 7919 % kAddresses) / 2 * 9, 1000 + i));  // pairs tie
  store->addAll(posts);
  const auto compare = [&](const char* when) {
    const auto whole = store->top(0, kAddresses + 10, "d3");
    ASSERT_EQ(whole.size(), static_cast<size_t>(kAddresses)) << when;
    for (int64_t offset : {999, 1000, 1023, 1024, 1500, 2047, 2990, 2999}) {
      const auto page = store->top(offset, 10, "d3");
      const size_t expected = std::min<size_t>(10, kAddresses - offset);
      ASSERT_EQ(page.size(), expected) << when << " at " << offset;
      for (size_t k = 0; k < expected; ++k) {
        const auto& w = whole[static_cast<size_t>(offset) + k];
        EXPECT_EQ(page[k].email + ":" + std::to_string(page[k].score) + ":" + std::to_string(page[k].time) +
                      (page[k].ownDevice ? " own" : ""),
                  w.email + ":" + std::to_string(w.score) + ":" + std::to_string(w.time) + (w.ownDevice ? " own" : ""))
            << when << " at " << offset << " line " << k;
      }
    }
    for (int64_t past : {int64_t{kAddresses}, int64_t{999999900}, int64_t{INT64_MAX / 2}})
      EXPECT_TRUE(store->top(past, 10, "d3").empty()) << when << " at " << past;
  };
  compare("filled");
  // Every sixth raises its best into a higher band, every fourth posts a lower score (kept).
  posts.clear();
  for (int i = 0; i < kAddresses; ++i) {
    const int64_t was = (i * 7919 % kAddresses) / 2 * 9;
    if (i % 6 == 0) posts.push_back(post(i, was + 4100, 5000 + i));
    else if (i % 4 == 0) posts.push_back(post(i, was / 2, 5000 + i));
  }
  for (size_t from = 0; from < posts.size(); from += 100)
    store->addAll(std::span(posts).subspan(from, std::min<size_t>(100, posts.size() - from)));
  compare("raised");
  // The counts kept through those mixed batches are a recount of the bests, band by band.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM (SELECT score >> 12 AS band, COUNT(*) AS n FROM best GROUP BY score >> 12) AS r "
                "LEFT JOIN best_bands b ON b.band = r.band WHERE b.n IS NULL OR b.n <> r.n"),
            "0");
  EXPECT_EQ(sql("SELECT COALESCE(SUM(n), 0) FROM best_bands"), std::to_string(kAddresses));
}

// Under a steady stream of posts the log is copied back into the database file and starts
// again from its beginning (salt-1 of the log's header, bytes 16..19, counts the restarts):
// otherwise it grows for as long as the posts keep coming.
TEST_P(ScoreStoreTest, TheLogIsCopiedBackAndStartsAgainUnderSteadyPosts) {
  if (postgres()) GTEST_SKIP() << "PostgreSQL keeps its own log";
  auto store = open();
  const auto salt = [&] {
    std::ifstream wal(target_ + "-wal", std::ios::binary);
    unsigned char h[20] = {};
    wal.read(reinterpret_cast<char*>(h), sizeof h);
    return std::to_string(h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19]);
  };
  std::vector<server::ScorePost> batch;
  std::string first;
  bool restarted = false;
  int posts = 0;
  for (; posts < 200000 && !restarted; posts += 20) {
    batch.clear();
    for (int k = 0; k < 20; ++k)
      batch.push_back({"w" + std::to_string((posts + k) * 7919 % 100003) + "@log.example.com", posts + k, "d", "4", 1});
    store->addAll(batch);
    if (first.empty()) first = salt();
    restarted = salt() != first;
  }
  EXPECT_TRUE(restarted) << "the log never started again in " << posts << " posts";
  EXPECT_GT(std::filesystem::file_size(target_), 64u * 1024) << "nothing was copied into the database file";
  EXPECT_EQ(store->postCount(), posts);
}

INSTANTIATE_TEST_SUITE_P(Stores, ScoreStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
