/*
 * Exercises the SQLite profile store, the default file locations and the profile command line. A
 * typical test makes a temporary folder, prepares the file through the store, as raw bytes or with
 * direct SQL, then opens it and checks the values, the message and what lies in the folder. Two
 * outcomes are kept apart throughout: a damaged or foreign file is moved aside and replaced by a
 * fresh profile, while one that cannot be used for another reason is refused and left alone.
 * Killing the process, using up descriptors or giving up rights happens in a forked child. The
 * fault hook and Services::profile are process-wide, so tests in the parent must reset them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "app/ProfileCli.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "platform/Platform.h"
#include "platform/net/Analytics.h"
#include "runner/PlayerController.h"
#include "platform/headless/MemoryProfileStore.h"
#include "platform/sqlite/SqliteProfileStore.h"

namespace fs = std::filesystem;
using platform::MemoryProfileStore;
using platform::ProfileStore;
using platform::SqliteProfileStore;

namespace {

// A folder of its own for each test, removed with everything in it when the object goes. Stores
// opened inside should be closed by then, so declare the TempDir before them.
class TempDir {
 public:
  TempDir() {
    // mkdtemp() overwrites the six X characters in place, so the pattern has to be a string that
    // can be changed, not a literal.
    std::string pattern = (fs::temp_directory_path() / "velmora-profile-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Opens a profile that must need no remark: even a successful open leaves a message when it moved
// an old file aside, so the empty message is checked too. Used as openOk(path)->setInt(...), the
// store closes at the end of the statement, and the next line finds the file released.
std::unique_ptr<SqliteProfileStore> openOk(const fs::path& path) {
  std::string message;
  auto store = SqliteProfileStore::open(path.string(), message);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(store) << message;
  EXPECT_EQ(message, "");
  return store;
}

// A file that is missing reads as an empty string, the same as an empty one.
std::string readBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Replaces any earlier contents; the stream is a temporary, so the bytes are flushed and the file
// closed when the statement ends.
void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Plays the part of another program: it changes the file over a connection of its own, past the
// store's checks, and closes it before returning. A failed ASSERT leaves only this helper, not the
// test that called it.
void runSql(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Lists the databases that were moved aside, known by ".corrupt-" in the name. Their -wal and -shm
// companions are left out, so the size of the result is the number of files moved.
std::vector<fs::path> asideFiles(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      found.push_back(e.path());
  }
  // A directory is listed in no fixed order, so the result is sorted.
  std::sort(found.begin(), found.end());
  return found;
}

// ---- behaviour shared by the persisted and the in-memory store ---------------------------

struct StoreKind {
  // Becomes the ending of the test name, so it may hold only characters that googletest allows
  // there.
  const char* name;
  // Gets the folder of the test; the in-memory kind ignores it.
  std::function<std::unique_ptr<ProfileStore>(const TempDir&)> make;
};

class ProfileStoreKinds : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Declared before the store on purpose: members are built in this order and destroyed in
  // reverse, so the folder exists before the file is opened and the store closes before the folder
  // is removed.
  TempDir dir;
  std::unique_ptr<ProfileStore> store = GetParam().make(dir);
};

TEST_P(ProfileStoreKinds, AbsentKeysReadZeroAndEmpty) {
  EXPECT_EQ(store->getInt("Coins"), 0);
  EXPECT_EQ(store->getString("Email"), "");
  EXPECT_FALSE(store->hasKey("Coins"));
  // Checked after the reads above, so reading an absent key must not create it.
  EXPECT_TRUE(store->all().empty());
}

TEST_P(ProfileStoreKinds, WritingTheOtherTypeReplacesTheValue) {
  store->setString("Me", "Lisel");
  // A key holds one value of one type. Writing the int drops the string, and reading it as a
  // string then gives the empty default, not "1".
  store->setInt("Me", 1);
  EXPECT_EQ(store->getInt("Me"), 1);
  EXPECT_EQ(store->getString("Me"), "");
  store->setString("Me", "");
  EXPECT_EQ(store->getInt("Me"), 0);
  // An empty string is a stored value; only hasKey() and all() tell it from an absent key.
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
  // Keys sort by byte value, so the capital "B" (0x42) comes before "a" (0x61). Both stores must
  // agree on this, or a dump would depend on the kind of store.
  EXPECT_EQ(entries[0].key, "B");
  EXPECT_EQ(entries[1].key, "a");
  EXPECT_EQ(entries[1].intValue, -1);
  EXPECT_EQ(entries[2].key, "b");
  store->clearAll();
  EXPECT_TRUE(store->all().empty());
  EXPECT_EQ(store->getInt("b"), 0);
}

// The first argument, the prefix, is left empty; the lambda at the end supplies the ending, giving
// names such as ProfileStoreKinds.ListsSortedAndClears/Sqlite.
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
  // Neither folder exists yet, so opening has to create the whole path.
  fs::path path = dir / "nested/dirs/profile.db";
  // Used below both as key and as value: pasted into a statement as text, its quote would end the
  // literal and the rest would run as SQL.
  const std::string hostile = "x'); DROP TABLE profile; --";
  {
    // The inner block closes the store, so the reads below come from the file and not from memory.
    auto store = openOk(path);
    store->setInt("Coins", INT_MAX);
    store->setInt("HighScore", INT_MIN);
    store->setString("Email", "ünï cödé \"quoted\"");
    store->setString(hostile, hostile);
    // The length is given because the value holds a zero byte; built from the bare literal it
    // would end after "a".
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

// Every set must be in the file by the time it returns, with no wait for the store to be closed.
// Neither way of ending runs the store's destructor, and SIGKILL cannot be caught at all. This
// covers the end of the process, not a loss of power.
TEST(SqliteProfileStore, WriteSurvivesTheProcessEndingRightAfter) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "kill -9" : "_exit");
    TempDir dir;
    fs::path path = dir / "profile.db";
    openOk(path)->setInt("Coins", 5);  // the file exists before the child opens it

    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only by _exit() or the signal, so it never returns into googletest and
    // never runs the TempDir destructor, which would delete the folder under the parent.
    if (child == 0) {
      std::string message;
      auto store = SqliteProfileStore::open(path.string(), message);
      // A status of its own: the parent accepts only 0 or a signal, so a failed open is not taken
      // for a finished write.
      if (!store) _exit(3);
      store->setInt("Coins", 1234);
      store->setString("Email", "a@b.c");
      if (killed) std::raise(SIGKILL);
      _exit(0);
    }
    int status = 0;
    // Waits for the child's end before opening the file, so no writer is left when the values are
    // read.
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
    // A piece of the message that must appear, so each file is refused for its own reason and not
    // by some earlier check.
    const char* reason;
  };
  const Case cases[] = {
      {"garbage", [](const fs::path& p) { writeBytes(p, std::string(5000, '\x5a') + "not a database"); },
       "not a readable database"},
      // SQLite itself would take a file shorter than its header for an empty database.
      {"one byte", [](const fs::path& p) { writeBytes(p, "x"); }, "does not begin with the SQLite header"},
      {"header cut short", [](const fs::path& p) { writeBytes(p, "SQLite format"); }, "does not begin with the SQLite"},
      {"foreign schema",
       [](const fs::path& p) {
         // A sound database, but with none of the profile's tables.
         runSql(p, "CREATE TABLE scores (name TEXT, points INT); INSERT INTO scores VALUES ('x', 1);");
       },
       "another kind"},
      {"other format",
       [](const fs::path& p) {
         // Has both expected table names, so only the format value in meta gives it away.
         runSql(p,
                "CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT); CREATE TABLE profile (key TEXT);"
                "INSERT INTO meta VALUES ('format', 'notes'), ('schema_version', '1');");
       },
       "format 'notes'"},
      {"schema version that is no number",
       [](const fs::path& p) {
         // The format is right, but the version is no number. That counts as damage and is moved
         // aside, while a number that is too high is refused and left in place.
         runSql(p,
                "CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT); CREATE TABLE profile (key TEXT);"
                "INSERT INTO meta VALUES ('format', 'velmora-profile'), ('schema_version', 'two');");
       },
       "schema version two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path path = dir / "profile.db";
    c.make(path);
    // Read before the open, so the file moved aside can be compared byte for byte with what was
    // there.
    const std::string original = readBytes(path);

    std::string message;
    auto store = SqliteProfileStore::open(path.string(), message);
    // Moving aside is not a failure to open: the caller gets a working, empty store, and the
    // message tells what happened.
    ASSERT_TRUE(store) << message;
    auto aside = asideFiles(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), original);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    // The message must name the new place as well as the old, so the player can find the file
    // again.
    EXPECT_NE(message.find(aside[0].string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(store->all().empty());
    store->setInt("Coins", 7);
    store.reset();
    // openOk also expects an empty message here, so the second start finds a normal profile and
    // says nothing about the earlier file.
    EXPECT_EQ(openOk(path)->getInt("Coins"), 7);
  }
}

TEST(SqliteProfileStore, TheJournalFilesOfAFileMovedAsideGoWithIt) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  // Each text is different, so a mix-up between the three files would show in the comparison
  // below.
  const std::string bytes = std::string(4096, '%'), wal = "wal of the old file" + std::string(600, 'w'),
                    shm = "shm of the old file" + std::string(600, 's');
  writeBytes(path, bytes);
  // SQLite finds these two by their names beside the database. Left behind, they would be matched
  // with the fresh profile that takes over the path.
  writeBytes(path.string() + "-wal", wal);
  writeBytes(path.string() + "-shm", shm);
  std::string message;
  auto store = SqliteProfileStore::open(path.string(), message);
  ASSERT_TRUE(store) << message;
  auto aside = asideFiles(dir.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readBytes(aside[0]), bytes);
  // They are renamed after the moved database, keeping their endings, so the three still belong
  // together.
  EXPECT_EQ(readBytes(aside[0].string() + "-wal"), wal);
  EXPECT_EQ(readBytes(aside[0].string() + "-shm"), shm);
  // Nothing of the old journal was replayed into the fresh profile.
  EXPECT_TRUE(store->all().empty());
  store->setInt("Coins", 3);
  store.reset();
  // The fresh profile has to work and persist with the old journals gone.
  EXPECT_EQ(openOk(path)->getInt("Coins"), 3);
}

// Files this build must not use, but which are no damage either: refused, named, left as they are.
TEST(SqliteProfileStore, AProfileOfANewerVersionOrThatOnlyReadsIsRefusedAndLeftUntouched) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // on a good profile holding Coins = 9
    const char* reason;
  };
  const Case cases[] = {
      {"newer schema version",
       [](const fs::path& p) { runSql(p, "UPDATE meta SET value = '2' WHERE name = 'schema_version';"); },
       "was written by a newer version of Velmora (profile schema version 2; this build reads version 1)"},
      {"much newer, with a table more",
       [](const fs::path& p) {
         // The unknown table does no harm by itself, as the test further down shows; the version
         // number decides.
         runSql(p, "UPDATE meta SET value = '17' WHERE name = 'schema_version'; CREATE TABLE friends (name TEXT);");
       },
       "newer version of Velmora (profile schema version 17"},
      {"far ahead, beyond any integer",
       [](const fs::path& p) {
         // The digits do not fit 64 bits. They must still count as newer and appear in the message
         // in full, so a conversion that overflows or clamps will not do.
         runSql(p, "UPDATE meta SET value = '99999999999999999999999' WHERE name = 'schema_version';");
       },
       "newer version of Velmora (profile schema version 99999999999999999999999;"},
      {"write format byte damaged",
       [](const fs::path& p) {
         std::string b = readBytes(p);
         // Byte 18, counted from 0, is the write version in the SQLite header. With a value above
         // 2 SQLite still reads the file but will not write it, so the game could load the profile
         // and never save.
         b[18] = 7;
         writeBytes(p, b);
       },
       "byte 18"},
      {"a trigger this build does not know",
       [](const fs::path& p) {
         // This trigger empties the table after each insert, so a store that accepted it would
         // lose values without any error.
         runSql(p, "CREATE TRIGGER keep AFTER INSERT ON profile BEGIN DELETE FROM profile; END;");
       },
       "trigger keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path path = dir / "profile.db";
    openOk(path)->setInt("Coins", 9);
    c.make(path);
    // Taken after the change, since the changed file is what must stay as it is.
    const std::string original = readBytes(path);
    std::string message;
    EXPECT_FALSE(SqliteProfileStore::open(path.string(), message));
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_NE(message.find("left untouched"), std::string::npos) << message;
    EXPECT_EQ(readBytes(path), original);
    EXPECT_TRUE(asideFiles(dir.path()).empty());
    // Looking at the file must leave no companions behind either, although SQLite may create them
    // just by opening a database in WAL mode.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_FALSE(fs::exists(path.string() + "-shm"));
  }
}

TEST(SqliteProfileStore, TablesTheGameDoesNotKnowAreIgnoredAndKept) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  openOk(path)->setInt("Coins", 9);
  // The table, the index and the view change nothing about what the store writes, so they are
  // accepted where the trigger above is not.
  runSql(path, "CREATE TABLE friends (name TEXT); INSERT INTO friends VALUES ('kim');"
               "CREATE INDEX by_kind ON profile (kind); CREATE VIEW rich AS SELECT key FROM profile;");
  {
    auto store = openOk(path);
    EXPECT_EQ(store->getInt("Coins"), 9);
    store->setInt("Coins", 10);
    EXPECT_TRUE(asideFiles(dir.path()).empty());
  }
  EXPECT_EQ(openOk(path)->getInt("Coins"), 10);
  // The store offers no way to read a foreign table, so the row is fetched through SQLite itself.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM friends", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "kim");
  // The statement has to go first: sqlite3_close() refuses to close a connection that still has
  // one open.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(SqliteProfileStore, SecondMoveAsideKeepsTheFirst) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  std::string message;
  // A set, so the comparison at the end does not depend on which file got which name.
  const std::set<std::string> garbage = {"first" + std::string(4096, '!'), "second" + std::string(4096, '!')};
  for (const std::string& bytes : garbage) {
    writeBytes(path, bytes);
    // The fresh store is a temporary and is closed again at once, so its files can be removed
    // below.
    ASSERT_TRUE(SqliteProfileStore::open(path.string(), message)) << message;
    fs::remove(path.string() + "-wal");
    fs::remove(path.string() + "-shm");
    // Clears the path for the second round; the two rounds then need two different names for what
    // they move aside, even if they run close together.
    fs::remove(path);
  }
  std::set<std::string> kept;
  for (const auto& p : asideFiles(dir.path())) kept.insert(readBytes(p));
  // Both contents must be there: a repeated name would have replaced the first file with the
  // second.
  EXPECT_EQ(kept, garbage);
}

// A lock says nothing about the contents, so a busy profile is refused for now and must not be
// treated as damaged.
TEST(SqliteProfileStore, ProfileLockedByAnotherProgramIsNotMovedAside) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  openOk(path)->setInt("Coins", 3);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  // The exclusive transaction keeps other connections from reading as well as from writing.
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
            SQLITE_OK);

  std::string message;
  EXPECT_FALSE(SqliteProfileStore::open(path.string(), message));  // waits out the busy timeout
  EXPECT_NE(message.find("cannot be used now"), std::string::npos) << message;
  EXPECT_TRUE(asideFiles(dir.path()).empty());

  sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  // In exclusive locking mode the commit does not give up the lock; closing the connection does.
  sqlite3_close(holder);
  EXPECT_EQ(openOk(path)->getInt("Coins"), 3);
}

// Zero bytes is how SQLite itself sees a new database, and nothing can be lost, so the file is
// filled in place. A single byte is already foreign and is moved aside.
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
  // The name has 243 characters, which fits the usual limit of 255. With the 9 of ".corrupt-" it
  // comes to 252, leaving too little for the rest of the new name.
  fs::path path = dir / (std::string(240, 'p') + ".db");
  writeBytes(path, std::string(4096, '#'));
  std::string message;
  // With the old file still in the way there is no place for a fresh profile, so the open must
  // fail and not write over it.
  EXPECT_FALSE(SqliteProfileStore::open(path.string(), message));
  EXPECT_NE(message.find("could not be moved aside"), std::string::npos) << message;
  EXPECT_NE(message.find("left untouched"), std::string::npos) << message;
  EXPECT_EQ(readBytes(path), std::string(4096, '#'));
}

TEST(SqliteProfileStore, DefaultPathFollowsTheXdgRulesAndNeverTheWorkingDirectory) {
  // Puts one environment variable back when the test ends, whichever way it ends. The empty
  // optional stands for a variable that was not set, which is not the same as one set to "".
  struct Saved {
    const char* name;
    std::optional<std::string> value;
    ~Saved() { value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name); }
  };
  // The temporary's destructor runs right here, but it only writes back the value just read and so
  // changes nothing. The heap copy is the one that restores at the end.
  auto save = [](const char* n) { return std::make_unique<Saved>(Saved{n, std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt}); };
  auto savedXdg = save("XDG_DATA_HOME"), savedHome = save("HOME"), savedConfig = save("XDG_CONFIG_HOME");
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_TRUE(pw && pw->pw_dir[0] == '/');
  // Copied into a string, because getpwuid() returns static storage that a later call may
  // overwrite.
  const std::string account = pw->pw_dir;
  struct Case {
    const char* home;  // null: unset
    const char* xdg;
    std::string expected;
  };
  // The order is XDG_DATA_HOME, then HOME, then the account's home. A value that is empty or
  // relative is passed over like an unset one: "relative/dir" falls back to /home/tester, and a
  // HOME of "somewhere" to the account.
  const Case cases[] = {
      {"/home/tester", "/data", "/data/velmora/profile.db"},
      {"/home/tester", "", "/home/tester/.local/share/velmora/profile.db"},
      {"/home/tester", "relative/dir", "/home/tester/.local/share/velmora/profile.db"},
      {"/home/tester", nullptr, "/home/tester/.local/share/velmora/profile.db"},
      // No HOME (or one that is no absolute path): the account's home, never "./.local/share".
      {nullptr, nullptr, account + "/.local/share/velmora/profile.db"},
      {"", "", account + "/.local/share/velmora/profile.db"},
      {"somewhere", nullptr, account + "/.local/share/velmora/profile.db"},
      {nullptr, "/data", "/data/velmora/profile.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + (c.xdg ? c.xdg : "(unset)"));
    // Each round sets or removes both variables, so nothing carries over from the round before.
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    std::string error;
    EXPECT_EQ(platform::defaultProfilePath(error), c.expected);
    EXPECT_EQ(error, "");
  }
  // The settings file follows the same rule.
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  // With both variables unset, only the account's home is left to go by.
  EXPECT_EQ(engine::Settings::userFilePath(), account + "/.config/velmora/settings.json");
  // So does the analytics file: a relative XDG_STATE_HOME or HOME is no place under the start directory.
  auto savedState = save("XDG_STATE_HOME");
  ::setenv("XDG_STATE_HOME", "state", 1);
  EXPECT_EQ(platform::Analytics::defaultFile(), account + "/.local/state/velmora/analytics.jsonl");
  ::setenv("HOME", "somewhere", 1);
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(platform::Analytics::defaultFile(), account + "/.local/state/velmora/analytics.jsonl");
  ::unsetenv("HOME");

  // A user with no home at all (no entry in the password database): refused, naming both.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without an account";
  // The child can hand back only a small number as its status, so the path and the error come
  // through a pipe.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = fork();
  // A child is used because giving up root cannot be undone, and the rest of the run still needs
  // it. HOME is already unset at this point.
  if (child == 0) {
    ::unsetenv("XDG_DATA_HOME");
    // 9 means the situation could not be made: the user was not changed, or this number does have
    // an account here.
    if (::setuid(54321) != 0 || ::getpwuid(54321)) _exit(9);
    std::string error;
    const std::string path = platform::defaultProfilePath(error);
    // The bar keeps the two apart: an empty path makes the report begin with it.
    const std::string report = path + "|" + error;
    (void)!::write(pipeFds[1], report.data(), report.size());
    _exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buf[512];
  // The loop ends when read() returns 0, which needs every write end closed: the parent's copy is
  // closed just above, the child's goes with its exit.
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(report.substr(0, 1), "|") << report;  // no path
  EXPECT_NE(report.find("XDG_DATA_HOME"), std::string::npos) << report;
  EXPECT_NE(report.find("nor HOME"), std::string::npos) << report;
  EXPECT_NE(report.find("--profile PATH"), std::string::npos) << report;
}

// ---- what is at the path, and failures that say nothing of the file ------------------------

// The kind of thing at a path, without following a link: what must still be there afterwards.
std::string kindAt(const fs::path& p) {
  // lstat() and not stat(), which would follow a link and report what it points to.
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISDIR(st.st_mode)) return "directory";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "device";
  return "file";
}

// Whatever is at the path must still be there, of the same kind, after the refused open. The kind
// has to be known before opening: a FIFO could block the caller, and a directory could be moved
// aside with all the player's files in it.
TEST(SqliteProfileStore, OnlyARegularFileIsEverOpenedOrMoved) {
  struct Case {
    const char* name;
    std::function<bool(const fs::path&, const fs::path& dir)> make;  // false: not possible here
    const char* reason;
  };
  const Case cases[] = {
      {"directory with contents",
       [](const fs::path& p, const fs::path&) {
         fs::create_directories(p / "keep");
         writeBytes(p / "keep" / "notes.txt", "mine");
         return true;
       },
       "is a directory, not a profile file"},
      {"fifo", [](const fs::path& p, const fs::path&) { return ::mkfifo(p.c_str(), 0600) == 0; }, "is a FIFO"},
      {"device",
       [](const fs::path& p, const fs::path&) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "is a device"},
      {"dangling link",
       [](const fs::path& p, const fs::path& dir) {
         // The target does not exist, and SQLite would create it through the link, at a place the
         // player never chose.
         fs::create_symlink(dir / "gone.db", p);
         return true;
       },
       "is a symbolic link to nothing that can be opened"},
      {"link to a directory",
       [](const fs::path& p, const fs::path& dir) {
         fs::create_directories(dir / "elsewhere");
         fs::create_symlink(dir / "elsewhere", p);
         return true;
       },
       "is a symbolic link to a directory"},
      {"link to a file that is not a profile",
       [](const fs::path& p, const fs::path& dir) {
         // The same bytes as a plain file would be moved aside. Behind a link they belong to some
         // other place, so the file is refused instead.
         writeBytes(dir / "notes.txt", std::string(4096, 'n'));
         fs::create_symlink(dir / "notes.txt", p);
         return true;
       },
       "is a symbolic link to a file that is not a Velmora profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path path = dir / "profile.db";
    // A case that cannot be made counts as a failure and not as a pass, and the loop goes on with
    // the others.
    if (!c.make(path, dir.path())) {
      ADD_FAILURE() << "cannot make the case";  // mknod needs root, which the tests run as
      continue;
    }
    const std::string before = kindAt(path);
    std::string message;
    EXPECT_FALSE(SqliteProfileStore::open(path.string(), message));
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_NE(message.find("left untouched"), std::string::npos) << message;
    EXPECT_EQ(kindAt(path), before);
    EXPECT_TRUE(asideFiles(dir.path()).empty());
  }
  // kindAt() sees only that a directory is still a directory, so its contents are checked here
  // separately.
  TempDir dir;  // the contents of a directory stay too
  fs::create_directories(dir / "profile.db" / "keep");
  writeBytes(dir / "profile.db" / "keep" / "notes.txt", "mine");
  std::string message;
  EXPECT_FALSE(SqliteProfileStore::open((dir / "profile.db").string(), message));
  EXPECT_EQ(readBytes(dir / "profile.db" / "keep" / "notes.txt"), "mine");
}

// A link is refused only when its target is no usable profile; here the profile is used where it
// lies. The link must remain a link, not be replaced by a new file.
TEST(SqliteProfileStore, ALinkToAProfileIsOpenedThroughIt) {
  TempDir dir;
  openOk(dir / "real.db")->setInt("Coins", 12);
  fs::create_symlink(dir / "real.db", dir / "profile.db");
  auto store = openOk(dir / "profile.db");
  EXPECT_EQ(store->getInt("Coins"), 12);
  EXPECT_EQ(kindAt(dir / "profile.db"), "link");
}

// Runs `body` in a child process and returns its exit status (or 100 + signal).
int inChild(const std::function<int()>& body) {
  pid_t child = fork();
  // _exit() skips the destructors of everything copied by the fork, so the child does not delete
  // the parent's temporary folder.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  // A body should return less than 100, so its status cannot be confused with a signal: SIGKILL,
  // 9, gives 109.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(SqliteProfileStore, AFailureToOpenThatIsNotAboutTheFileLeavesIt) {
  struct Case {
    const char* name;
    // Runs only in the child, since neither a lowered limit nor a dropped user could be taken back
    // in the test process.
    std::function<void(const fs::path& dir)> limit;  // applied in the child before it opens
    const char* cause;
  };
  const Case cases[] = {
      {"no file descriptors left",
       [](const fs::path&) {
         // Every descriptor taken but one: the database opens, its journal cannot.
         int highest = 0;
         // Descriptors already open count against the limit, so it is set relative to the highest
         // number in use.
         for (const auto& e : fs::directory_iterator("/proc/self/fd")) highest = std::max(highest, std::stoi(e.path().filename()));
         struct rlimit rl {static_cast<rlim_t>(highest + 8), static_cast<rlim_t>(highest + 8)};
         setrlimit(RLIMIT_NOFILE, &rl);
         int last = -1;
         // Each dup() takes the lowest free number until the limit stops it. Closing the last one
         // then leaves a single descriptor free.
         for (int fd; (fd = ::dup(0)) >= 0;) last = fd;
         ::close(last);
       },
       "Too many open files"},
      {"read-only folder",
       [](const fs::path&) {
         // Root may write anywhere: the child gives up root to see the folder as the player would.
         if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(9);
       },
       "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path folder = dir / "ro";
    fs::create_directories(folder);
    fs::path path = folder / "profile.db";
    // Written while the folder still allows it; the rights are taken away just below.
    openOk(path)->setInt("Coins", 41);
    const std::string original = readBytes(path);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Everyone may list and enter the folder but nobody may write, so SQLite cannot create its
    // journal beside the profile.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::path report = dir / "report.txt";
    fs::permissions(dir.path(), fs::perms::all);
    // The child reports in two ways: the message through a file, the outcome through its exit
    // status.
    const int status = inChild([&] {
      // The report's descriptor is taken first: with none left, nothing else may need one.
      const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out < 0) return 8;
      c.limit(dir.path());
      std::string message;
      auto store = SqliteProfileStore::open(path.string(), message);
      const bool written = ::write(out, message.data(), message.size()) == static_cast<ssize_t>(message.size());
      // 0 is the wanted result: refused, with the message written in full. 1 means it opened, 7
      // that the message was cut short, 8 that there was no report file, and 9 that root could not
      // be given up.
      return store ? 1 : written ? 0 : 7;
    });
    EXPECT_EQ(status, 0) << "opened nonetheless";
    const std::string message = readBytes(report);
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    EXPECT_NE(message.find("left untouched"), std::string::npos) << message;
    // The contents could not be judged, so the message must not blame them; otherwise a player
    // might throw away a good profile.
    EXPECT_EQ(message.find("not a Velmora profile"), std::string::npos) << message;
    // The rights come back so that the profile can be opened for writing below and the folder
    // removed, also when the tests do not run as root.
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(asideFiles(folder).empty());
    EXPECT_EQ(readBytes(path), original);
    // Once the cause is gone the same file works as before, value included.
    EXPECT_EQ(openOk(path)->getInt("Coins"), 41);
  }
}

TEST(SqliteProfileStore, IntegersBeyond32BitsFromAnotherToolAreReportedAndHeldAtTheBound) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  openOk(path)->setInt("Coins", 1);
  runSql(path,
         "PRAGMA ignore_check_constraints = 1;"
         "INSERT OR REPLACE INTO profile VALUES ('Coins', 'int', 5000000000, NULL);"
         "INSERT OR REPLACE INTO profile VALUES ('HighScore', 'int', -9000000000, NULL);"
         "INSERT OR REPLACE INTO profile VALUES ('UrnCnt', 'int', 'three', NULL);");
  // Emptied first, so the lines found below come from this open.
  engine::Log::clear();
  auto store = openOk(path);
  // Held at the bound and not cut to 32 bits, which would turn 5000000000 into 705032704, a
  // believable but wrong number.
  EXPECT_EQ(store->getInt("Coins"), INT_MAX);
  EXPECT_EQ(store->getInt("HighScore"), INT_MIN);
  EXPECT_EQ(store->getInt("UrnCnt"), 0);
  EXPECT_TRUE(engine::Log::contains("\"Coins\" holds 5000000000, outside the 32-bit range; it reads as 2147483647"));
  EXPECT_TRUE(engine::Log::contains("\"UrnCnt\" holds \"three\", not an integer; it reads as 0"));
  store.reset();

  std::istringstream in;
  std::ostringstream out, err;
  // The odd values do not make the dump fail. The remarks go to the error stream, so the output
  // stays plain JSON.
  EXPECT_EQ(app::runProfileCommand({"dump"}, path.string(), in, out, err), 0);
  EXPECT_NE(out.str().find("\"Coins\": 2147483647"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("\"HighScore\" holds -9000000000, outside the 32-bit range"), std::string::npos) << err.str();
}

// ---- transactions --------------------------------------------------------------------------

const std::vector<std::string> kFirstRunKeys = {
    "SetPlayerProfile", "Coins", "HighScore", "SoundState", "Email", "Me", "GliderLevel", "PowerMaskLevel",
    "RollerSkatesLevel", "MagnetLevel", "SuperBikeLevel", "PowerMaskCnt", "SuperBikeCnt", "UrnCnt", "Tutorial",
    "LiselUnlocked"};

// The hook is static and would make later tests fail their writes. The destructor removes it even
// when an ASSERT leaves the test early.
struct FaultHookReset {
  ~FaultHookReset() { SqliteProfileStore::setFaultHook({}); }
};

TEST(SqliteProfileStore, TheFirstRunValuesAreWrittenAllOrNone) {
  // A kill at each write of the first start leaves the marker and the fifteen values together or
  // not at all, so the next start writes them again.
  for (size_t killAt : {1u, 2u, 8u, 16u}) {
    SCOPED_TRACE(killAt);
    TempDir dir;
    fs::path path = dir / "profile.db";
    // A value from before the batch, to show that undoing it does not touch what was already
    // saved.
    openOk(path)->setInt("disclaimerseen", 111);
    const int status = inChild([&] {
      std::string message;
      auto store = SqliteProfileStore::open(path.string(), message);
      if (!store) return 3;
      size_t writes = 0;
      // Set after the open, so only the writes of the batch are counted. The hook gets the key of
      // each write; returning 0 lets it go on, and another value is taken as the SQLite error it
      // fails with.
      SqliteProfileStore::setFaultHook([&](const std::string&) {
        if (++writes == killAt) std::raise(SIGKILL);
        return 0;
      });
      // Changes the child's copy only; the parent's pointer is not affected.
      platform::Services::profile = store.get();
      velmora::PlayerController::SetPlayerProfile();
      return 0;
    });
    // Any other status would mean the kill never came, and the checks below would prove nothing.
    EXPECT_EQ(status, 100 + SIGKILL);
    auto store = openOk(path);
    for (const std::string& key : kFirstRunKeys) EXPECT_FALSE(store->hasKey(key)) << key;
    EXPECT_EQ(store->getInt("disclaimerseen"), 111);
  }

  // A write that fails half-way keeps nothing of the batch, and says why.
  FaultHookReset reset;
  TempDir dir;
  auto store = openOk(dir / "profile.db");
  // MagnetLevel is neither the first nor the last key, so there are earlier writes to be undone.
  SqliteProfileStore::setFaultHook([](const std::string& key) { return key == "MagnetLevel" ? SQLITE_FULL : 0; });
  platform::Services::profile = store.get();
  velmora::PlayerController::SetPlayerProfile();
  EXPECT_EQ(store->lastError(), "database or disk is full");
  // The marker is gone with the rest, which is why the same call below starts over instead of
  // taking the profile for prepared.
  EXPECT_TRUE(store->all().empty());
  SqliteProfileStore::setFaultHook({});
  velmora::PlayerController::SetPlayerProfile();
  // Cleared while the store still exists, so the global never points at a destroyed one.
  platform::Services::profile = nullptr;
  EXPECT_EQ(store->all().size(), kFirstRunKeys.size());
}

// ---- command line --------------------------------------------------------------------------

struct CliRun {
  int code;
  std::string out, err;
};

// Runs the command within the test process, with string streams in place of the terminal. With no
// input given, a question meets the end of the input straight away.
CliRun cli(const fs::path& profile, std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = app::runProfileCommand(args, profile.string(), in, out, err);
  return {code, out.str(), err.str()};
}

TEST(ProfileCli, SetStoresIntsAndStringsAndDumpPrintsSortedJson) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  // Looking at a profile that does not exist prints an empty object and must not create the file.
  EXPECT_EQ(cli(path, {"dump"}).out, "{}\n");
  EXPECT_FALSE(fs::exists(path));

  // Each command opens and closes the profile by itself, as separate runs of the tool would. A
  // value that reads as an integer is stored as one, down to the lowest 32-bit number; "1.5" does
  // not and becomes a string. --string keeps the zeros of "0042", which would be lost as 42.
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
  // Closed before the tool opens the file again.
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

TEST(ProfileCli, SetOnAProfileNeverStartedKeepsItsValueThroughTheFirstStart) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  // Without the first-run values being written along with it, the game's first start would find no
  // marker and set Coins back to its starting value.
  ASSERT_EQ(cli(path, {"set", "Coins", "5000"}).code, 0);
  auto store = openOk(path);
  EXPECT_EQ(store->getInt("SetPlayerProfile"), 1);  // so the first start writes no first-run values over it
  EXPECT_EQ(store->getInt("Coins"), 5000);
  EXPECT_EQ(store->getInt("SoundState"), 1);
  EXPECT_EQ(store->getString("Email"), "You can type here");
  store.reset();
  // On a started profile a set changes that key alone.
  ASSERT_EQ(cli(path, {"set", "SoundState", "0"}).code, 0);
  // Coins is still 5000, so the second set did not write the first-run values again.
  EXPECT_EQ(openOk(path)->getInt("Coins"), 5000);
}

TEST(ProfileCli, AWriteThatFailsSaysSoAndChangesNothing) {
  FaultHookReset reset;
  TempDir dir;
  fs::path path = dir / "profile.db";
  openOk(path)->setInt("Coins", 9);
  // Makes every write fail as on a full disk, whichever key comes first.
  SqliteProfileStore::setFaultHook([](const std::string&) { return SQLITE_FULL; });
  CliRun run = cli(path, {"set", "Coins", "10"});
  SqliteProfileStore::setFaultHook({});
  // 1 stands for a command that was understood but not carried out; wrong usage gives 2.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("writing Coins to " + path.string() + " failed, nothing was changed: database or disk is full"),
            std::string::npos)
      << run.err;
  // The hook is off by now, so this reads what the file really holds: the old 9, not the 10.
  EXPECT_EQ(openOk(path)->getInt("Coins"), 9);
}

TEST(ProfileCli, SetWaitsForAProfileHeldForAMomentByAnotherProgram) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  openOk(path)->setInt("Coins", 1);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted update keeps it until the
  // thread commits.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE profile SET int_value = 2 WHERE key = 'Coins';", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // The other program lets go well within the busy timeout; the tool waits for it, not fails.
  std::thread release([holder] {
    // Long enough for the command below to run into the lock first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  });
  CliRun run = cli(path, {"set", "Coins", "3"});
  // The thread uses the connection, so it has to end before that is closed.
  release.join();
  sqlite3_close(holder);
  EXPECT_EQ(run.code, 0) << run.err;
  // 3 and not 2: the tool's write came after the other program's commit and was not lost under it.
  EXPECT_EQ(openOk(path)->getInt("Coins"), 3);
}

// Only a full "y" or "yes", in small or capital letters, erases. Everything else leaves the
// profile alone, including "yess" and the end of the input without an answer.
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
    // Declining is reported as 1, so a script can tell that nothing was erased.
    EXPECT_EQ(run.code, c.erased ? 0 : 1);
    // Position 0: the question, with the path it is about, must be the first thing printed.
    bool asked = run.out.find("Erase every value in the profile at " + path.string() + "? [y/N] ") == 0;
    // A single argument means there was no --yes; with it, the question must not appear at all.
    EXPECT_EQ(asked, c.args.size() == 1);
    EXPECT_EQ(openOk(path)->getInt("Coins"), c.erased ? 0 : 9);
  }
}

TEST(ProfileCli, UsageErrorsExitWithTwo) {
  TempDir dir;
  fs::path path = dir / "profile.db";
  // 4294967296 is 2 to the power of 32, a whole number too large for an int. It is refused and not
  // quietly stored as a string; --string is the way to ask for that.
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
  // Wrong usage is noticed before the profile is opened, so none of these commands may leave a new
  // file behind.
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
