// The game's profile: writes leave the frame loop and are never dropped, reads see them at
// once, one game at a time, and a run that ends with unsaved changes says so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <thread>

#include "platform/Profile.h"
#include "platform/sqlite/SqliteProfileStore.h"
#include "platform/sqlite/WriteBehindProfile.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;
using platform::SqliteProfileStore;
using platform::WriteBehindProfile;

namespace {

struct Dir {
  fs::path path;
  Dir() {
    std::string pattern = (fs::temp_directory_path() / "velmora-writer-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Dir() { fs::remove_all(path); }
  fs::path profile() const { return path / "profile.db"; }
};

std::unique_ptr<WriteBehindProfile> openGame(const fs::path& p) {
  std::string message;
  auto store = WriteBehindProfile::open(p.string(), message);
  EXPECT_TRUE(store) << message;
  return store;
}

std::unique_ptr<SqliteProfileStore> openTool(const fs::path& p) {
  std::string message;
  auto store = SqliteProfileStore::open(p.string(), message);
  EXPECT_TRUE(store) << message;
  return store;
}

// Another program holding the file's write lock until released.
class Holder {
 public:
  explicit Holder(const fs::path& p) {
    EXPECT_EQ(sqlite3_open(p.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void release() {
    if (!db_) return;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
  ~Holder() { release(); }

 private:
  sqlite3* db_ = nullptr;
};

struct FaultHookReset {
  ~FaultHookReset() { SqliteProfileStore::setFaultHook({}); }
};

TEST(WriteBehindProfile, AWriteReadsBackAtOnceAndIsSavedOnceTheLockIsFree) {
  Dir dir;
  openTool(dir.profile())->setInt("Coins", 10);
  auto game = openGame(dir.profile());
  Holder holder(dir.profile());

  game->setInt("Coins", 11);
  game->setString("Email", "a@b.c");
  game->setInt("Coins", 12);
  EXPECT_EQ(game->getInt("Coins"), 12);  // read-your-writes, while nothing can reach the file
  EXPECT_EQ(game->getString("Email"), "a@b.c");
  EXPECT_EQ(game->getInt("Email"), 0);  // the other type reads as absent, as in the file
  EXPECT_TRUE(game->hasKey("Email"));
  auto all = game->all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].key, "Coins");
  EXPECT_EQ(all[0].intValue, 12);

  EXPECT_FALSE(game->flush(2.5));  // the busy timeout runs out: kept, and the reason known
  EXPECT_EQ(game->unsaved(), 3u);
  EXPECT_EQ(game->saveProblem(), "database is locked");
  EXPECT_EQ(openTool(dir.profile())->getInt("Coins"), 10);

  holder.release();
  EXPECT_TRUE(game->flush(10));
  EXPECT_EQ(game->saveProblem(), "");
  auto tool = openTool(dir.profile());
  EXPECT_EQ(tool->getInt("Coins"), 12);  // the last of the writes, in order
  EXPECT_EQ(tool->getString("Email"), "a@b.c");
}

TEST(WriteBehindProfile, AFullDiskKeepsEveryChangeUntilItCanBeSaved) {
  FaultHookReset reset;
  Dir dir;
  auto game = openGame(dir.profile());
  game->setInt("Coins", 1);
  ASSERT_TRUE(game->flush(5));

  SqliteProfileStore::setFaultHook([](const std::string&) { return SQLITE_FULL; });
  platform::Services::profile = game.get();
  {
    platform::Profile::Batch batch;
    platform::Profile::SetInt("Coins", 250);
    platform::Profile::SetInt("UrnCnt", 2);
  }
  platform::Profile::SetInt("HighScore", 900);
  platform::Services::profile = nullptr;
  EXPECT_FALSE(game->flush(0.5));
  EXPECT_EQ(game->saveProblem(), "database or disk is full");
  EXPECT_EQ(game->getInt("Coins"), 250);
  EXPECT_EQ(openTool(dir.profile())->getInt("Coins"), 1);

  SqliteProfileStore::setFaultHook({});  // room again: the writer's next try saves them all
  EXPECT_TRUE(game->flush(10));
  EXPECT_EQ(game->saveProblem(), "");
  auto tool = openTool(dir.profile());
  EXPECT_EQ(tool->getInt("Coins"), 250);
  EXPECT_EQ(tool->getInt("UrnCnt"), 2);
  EXPECT_EQ(tool->getInt("HighScore"), 900);
}

TEST(WriteBehindProfile, ABatchReachesTheFileWholeOrNotAtAll) {
  FaultHookReset reset;
  Dir dir;
  auto game = openGame(dir.profile());
  // The batch's second write fails: the first must not be kept on its own.
  SqliteProfileStore::setFaultHook([](const std::string& key) { return key == "B" ? SQLITE_IOERR : 0; });
  game->beginBatch();
  game->setInt("A", 1);
  game->setInt("B", 2);
  game->endBatch();
  EXPECT_FALSE(game->flush(0.5));
  EXPECT_EQ(game->saveProblem(), "disk I/O error");
  EXPECT_FALSE(openTool(dir.profile())->hasKey("A"));
  SqliteProfileStore::setFaultHook({});
  EXPECT_TRUE(game->flush(10));
  auto tool = openTool(dir.profile());
  EXPECT_EQ(tool->getInt("A"), 1);
  EXPECT_EQ(tool->getInt("B"), 2);
}

// Another program lets go of the file just as the exit wait runs out: the commit under way then
// succeeds, and the verdict must say so rather than count its changes as lost.
TEST(WriteBehindProfile, TheExitVerdictFollowsATryThatCommitsAfterTheWaitRanOut) {
  FaultHookReset reset;
  Dir dir;
  auto game = openGame(dir.profile());
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, letGo = false;
  SqliteProfileStore::setFaultHook([&](const std::string&) {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return letGo; });  // the other program's hold on the file
    return 0;
  });
  game->setInt("Coins", 77);
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  std::thread other([&] {
    // After the (zero) wait below is over: the order does not change the verdict, only whether
    // the old fault shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(m);
    letGo = true;
    cv.notify_all();
  });
  const bool saved = game->finish(0);
  other.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(game->unsaved(), 0u);
  game.reset();
  EXPECT_EQ(openTool(dir.profile())->getInt("Coins"), 77);
}

TEST(WriteBehindProfile, ASecondGameIsRefusedWhileTheToolsStillWork) {
  Dir dir;
  auto first = openGame(dir.profile());
  first->setInt("Coins", 7);
  ASSERT_TRUE(first->flush(5));

  std::string message;
  EXPECT_FALSE(WriteBehindProfile::open(dir.profile().string(), message));
  EXPECT_NE(message.find("The profile " + dir.profile().string() + " is in use by another running game"),
            std::string::npos)
      << message;
  EXPECT_EQ(openTool(dir.profile())->getInt("Coins"), 7);  // as `velmora profile dump` reads it

  first.reset();
  EXPECT_TRUE(openGame(dir.profile()));
}

TEST(WriteBehindProfile, AHeadlessRunThatEndsWithUnsavedChangesFails) {
  Dir dir;
  openTool(dir.profile());
  Holder holder(dir.profile());  // held for the whole run: the first start cannot be saved
  int status = 0;
  std::string out = testing_support::runVelmora(
      "--headless --level 1 --frames 5 --profile " + dir.profile().string(), &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("changes to the profile " + dir.profile().string() + " could not be saved: database is locked"),
            std::string::npos)
      << out;
  holder.release();
  EXPECT_FALSE(openTool(dir.profile())->hasKey("SetPlayerProfile"));
}

}  // namespace
