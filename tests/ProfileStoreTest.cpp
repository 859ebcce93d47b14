#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "app/ProfileCli.h"
#include "platform/headless/MemoryProfileStore.h"
#include "platform/sqlite/SqliteProfileStore.h"

namespace fs = std::filesystem;
using platform::MemoryProfileStore;
using platform::ProfileStore;
using platform::SqliteProfileStore;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmora-profile-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::unique_ptr<SqliteProfileStore> openOk(const fs::path& path) {
  std::string message;
  auto store = SqliteProfileStore::open(path.string(), message);
  EXPECT_TRUE(store) << message;
  EXPECT_EQ(message, "");
  return store;
}

std::string readBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

void runSql(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::vector<fs::path> asideFiles(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// ---- behaviour shared by the persisted and the in-memory store ---------------------------

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<ProfileStore>(const TempDir&)> make;
};

class ProfileStoreKinds : public ::testing::TestWithParam<StoreKind> {
 protected:
  TempDir dir;
  std::unique_ptr<ProfileStore> store = GetParam().make(dir);
};

TEST_P(ProfileStoreKinds, AbsentKeysReadZeroAndEmpty) {
  EXPECT_EQ(store->getInt("Coins"), 0);
  EXPECT_EQ(store->getString("Email"), "");
  EXPECT_FALSE(store->hasKey("Coins"));
  EXPECT_TRUE(store->all().empty());
}

TEST_P(ProfileStoreKinds, WritingTheOtherTypeReplacesTheValue) {
  store->setString("Me", "Lisel");
  store->setInt("Me", 1);
  EXPECT_EQ(store->getInt("Me"), 1);
  EXPECT_EQ(store->getString("Me"), "");
  store->setString("Me", "");
  EXPECT_EQ(store->getInt("Me"), 0);
  EXPECT_TRUE(store->hasKey("Me"));

  auto entries = store->all();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].isInt);
  EXPECT_EQ(entries[0].stringValue, "");
}

TEST_P(ProfileStoreKinds, ListsSortedAndClears) {
  store->setInt("b", 2);
  store->setString("B", "x");
  store->setInt("a", -1);
  auto entries = store->all();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "B");
  EXPECT_EQ(entries[1].key, "a");
  EXPECT_EQ(entries[1].intValue, -1);
  EXPECT_EQ(entries[2].key, "b");
  store->clearAll();
  EXPECT_TRUE(store->all().empty());
  EXPECT_EQ(store->getInt("b"), 0);
}

INSTANTIATE_TEST_SUITE_P(, ProfileStoreKinds,
                         ::testing::Values(StoreKind{"Sqlite",
                                                     [](const TempDir& d) -> std::unique_ptr<ProfileStore> {
                                                       return openOk(d / "profile.db");
                                                     }},
                                           StoreKind{"Memory",
                                                     [](const TempDir&) -> std::unique_ptr<ProfileStore> {
                                                       return std::make_unique<MemoryProfileStore>();
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- persistence ---------------------------------------------------------------------------

TEST(SqliteProfileStore, ValuesSurviveReopening) {
  TempDir dir;
  fs::path path = dir / "nested/dirs/profile.db";
  const std::string hostile = "x'); DROP TABLE profile; --";
  {
    auto store = openOk(path);
    store->setInt("Coins", INT_MAX);
    store->setInt("HighScore", INT_MIN);
    store->setString("Email", "ünï cödé \"quoted\"");
    store->setString(hostile, hostile);
    store->setString("Missions", std::string("a\0b", 3));
  }
  auto store = openOk(path);
  EXPECT_EQ(store->getInt("Coins"), INT_MAX);
  EXPECT_EQ(store->getInt("HighScore"), INT_MIN);
  EXPECT_EQ(store->getString("Email"), "ünï cödé \"quoted\"");
  EXPECT_EQ(store->getString(hostile), hostile);
  EXPECT_EQ(store->getString("Missions"), std::string("a\0b", 3));
  EXPECT_EQ(store->all().size(), 5u);
}

TEST(SqliteProfileStore, WriteSurvivesTheProcessEndingRightAfter) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "kill -9" : "_exit");
    TempDir dir;
    fs::path path = dir / "profile.db";
    openOk(path)->setInt("Coins", 5);  // the file exists before the child opens it

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string message;
      auto store = SqliteProfileStore::open(path.string(), message);
      if (!store) _exit(3);
      store->setInt("Coins", 1234);
      store->setString("Email", "a@b.c");
      if (killed) std::raise(SIGKILL);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (killed) {
      ASSERT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = openOk(path);
    EXPECT_EQ(store->getInt("Coins"), 1234);
    EXPECT_EQ(store->getString("Email"), "a@b.c");
  }
}

// ---- files that are not profiles -----------------------------------------------------------

TEST(SqliteProfileStore, ForeignFilesAreMovedAsideUntouched) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"garbage", [](const fs::path& p) { writeBytes(p, std::string(5000, '\x5a') + "not a database"); },
       "not a readable database"},
      {"foreign schema",
       [](const fs::path& p) {
         runSql(p, "CREATE TABLE scores (name TEXT, points INT); INSERT INTO scores VALUES ('x', 1);");
       },
       "another kind"},
      {"other format",
       [](const fs::path& p) {
         runSql(p,
                "CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT); CREATE TABLE profile (key TEXT);"
                "INSERT INTO meta VALUES ('format', 'notes'), ('schema_version', '1');");
       },
       "format 'notes'"},
      {"newer schema",
       [](const fs::path& p) {
         runSql(p,
                "CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT); CREATE TABLE profile (key TEXT);"
                "INSERT INTO meta VALUES ('format', 'velmora-profile'), ('schema_version', '2');");
       },
       "schema version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path path = dir / "profile.db";
    c.make(path);
    const std::string original = readBytes(path);

    std::string message;
    auto store = SqliteProfileStore::open(path.string(), message);
    ASSERT_TRUE(store) << message;
    auto aside = asideFiles(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), original);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_NE(message.find(aside[0].string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(store->all().empty());
    store->setInt("Coins", 7);
    store.reset();
    EXPECT_EQ(openOk(path)->getInt("Coins"), 7);
  }
}

TEST(SqliteProfileStore, SecondMoveAsideKeepsTheFirst) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  std::string message;
  const std::set<std::string> garbage = {"first" + std::string(4096, '!'), "second" + std::string(4096, '!')};
  for (const std::string& bytes : garbage) {
    writeBytes(path, bytes);
    ASSERT_TRUE(SqliteProfileStore::open(path.string(), message)) << message;
    fs::remove(path.string() + "-wal");
    fs::remove(path.string() + "-shm");
    fs::remove(path);
  }
  std::set<std::string> kept;
  for (const auto& p : asideFiles(dir.path())) kept.insert(readBytes(p));
  EXPECT_EQ(kept, garbage);
}

TEST(SqliteProfileStore, ProfileLockedByAnotherProgramIsNotMovedAside) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  openOk(path)->setInt("Coins", 3);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
            SQLITE_OK);

  std::string message;
  EXPECT_FALSE(SqliteProfileStore::open(path.string(), message));  // waits out the busy timeout
  EXPECT_NE(message.find("cannot be used now"), std::string::npos) << message;
  EXPECT_TRUE(asideFiles(dir.path()).empty());

  sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(openOk(path)->getInt("Coins"), 3);
}

TEST(SqliteProfileStore, EmptyFileBecomesAProfile) {
  TempDir dir;
  writeBytes(dir / "profile.db", "");
  openOk(dir / "profile.db")->setInt("Coins", 1);
  EXPECT_TRUE(asideFiles(dir.path()).empty());
  EXPECT_EQ(openOk(dir / "profile.db")->getInt("Coins"), 1);
}

TEST(SqliteProfileStore, UnmovableFileStopsWithAMessage) {
  // The moved-aside name would exceed the file system's name limit, which holds even for root.
  TempDir dir;
  fs::path path = dir / (std::string(240, 'p') + ".db");
  writeBytes(path, std::string(4096, '#'));
  std::string message;
  EXPECT_FALSE(SqliteProfileStore::open(path.string(), message));
  EXPECT_NE(message.find("could not be moved aside"), std::string::npos) << message;
  EXPECT_NE(message.find("left untouched"), std::string::npos) << message;
  EXPECT_EQ(readBytes(path), std::string(4096, '#'));
}

TEST(SqliteProfileStore, DefaultPathFollowsXdgDataHome) {
  std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/tester", 1);
  const std::pair<const char*, const char*> cases[] = {
      {"/data", "/data/velmora/profile.db"},
      {"", "/home/tester/.local/share/velmora/profile.db"},
      {"relative/dir", "/home/tester/.local/share/velmora/profile.db"},
  };
  for (const auto& [xdg, expected] : cases) {
    ::setenv("XDG_DATA_HOME", xdg, 1);
    EXPECT_EQ(platform::defaultProfilePath(), expected) << xdg;
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(platform::defaultProfilePath(), "/home/tester/.local/share/velmora/profile.db");
  if (!savedXdg.empty()) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  ::setenv("HOME", savedHome.c_str(), 1);
}

// ---- command line --------------------------------------------------------------------------

struct CliRun {
  int code;
  std::string out, err;
};

CliRun cli(const fs::path& profile, std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = app::runProfileCommand(args, profile.string(), in, out, err);
  return {code, out.str(), err.str()};
}

TEST(ProfileCli, SetStoresIntsAndStringsAndDumpPrintsSortedJson) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  EXPECT_EQ(cli(path, {"dump"}).out, "{}\n");
  EXPECT_FALSE(fs::exists(path));

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"set", "Coins", "250"},
           {"set", "HighScore", "-2147483648"},
           {"set", "Email", "me@example.org"},
           {"set", "--string", "Zip", "0042"},
           {"set", "Version", "1.5"},
       })
    EXPECT_EQ(cli(path, args).code, 0);

  auto store = openOk(path);
  EXPECT_EQ(store->getInt("Coins"), 250);
  EXPECT_EQ(store->getString("Zip"), "0042");
  store.reset();

  // The first set on a profile the game never started writes the first-run values before it.
  EXPECT_EQ(cli(path, {"dump"}).out,
            "{\n"
            "  \"Coins\": 250,\n"
            "  \"Email\": \"me@example.org\",\n"
            "  \"GliderLevel\": 0,\n"
            "  \"HighScore\": -2147483648,\n"
            "  \"LiselUnlocked\": 1,\n"
            "  \"MagnetLevel\": 0,\n"
            "  \"Me\": 0,\n"
            "  \"PowerMaskCnt\": 0,\n"
            "  \"PowerMaskLevel\": 0,\n"
            "  \"RollerSkatesLevel\": 0,\n"
            "  \"SetPlayerProfile\": 1,\n"
            "  \"SoundState\": 1,\n"
            "  \"SuperBikeCnt\": 0,\n"
            "  \"SuperBikeLevel\": 0,\n"
            "  \"Tutorial\": 1,\n"
            "  \"UrnCnt\": 0,\n"
            "  \"Version\": \"1.5\",\n"
            "  \"Zip\": \"0042\"\n"
            "}\n");
}

TEST(ProfileCli, ResetAsksFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool erased;
  };
  const Case cases[] = {
      {{"reset"}, "n\n", false}, {{"reset"}, "", false},     {{"reset"}, "yess\n", false},
      {{"reset"}, "y\n", true},  {{"reset"}, "YES\n", true}, {{"reset", "--yes"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + (c.args.size() > 1 ? " --yes" : ""));
    TempDir dir;
    fs::path path = dir / "profile.db";
    openOk(path)->setInt("Coins", 9);
    CliRun run = cli(path, c.args, c.input);
    EXPECT_EQ(run.code, c.erased ? 0 : 1);
    bool asked = run.out.find("Erase every value in the profile at " + path.string() + "? [y/N] ") == 0;
    EXPECT_EQ(asked, c.args.size() == 1);
    EXPECT_EQ(openOk(path)->getInt("Coins"), c.erased ? 0 : 9);
  }
}

TEST(ProfileCli, UsageErrorsExitWithTwo) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  const std::vector<std::string> cases[] = {
      {},
      {"erase"},
      {"dump", "now"},
      {"set", "Coins"},
      {"set", "Coins", "1", "2"},
      {"set", "Coins", "4294967296"},
      {"set", "--int", "Coins", "1"},
      {"reset", "--force"},
  };
  for (const auto& args : cases) {
    CliRun run = cli(path, args);
    EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
