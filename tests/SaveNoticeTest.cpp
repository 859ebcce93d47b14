// The notice over every page while progress cannot be saved, and how it reads.
#include <gtest/gtest.h>

#include "engine/UI.h"
#include "platform/headless/MemoryProfileStore.h"
#include "profile/ProfileSaveNotice.h"
#include "support/GameFixture.h"

namespace {

using velmora::ProfileSaveNotice;

// A store whose changes wait to be saved for the reason the test gives.
class WaitingStore : public platform::ProfileStore {
 public:
  // Handed out as it stands by saveProblem(). A test changes it between steps; an empty text means
  // nothing is waiting, and the notice must then be hidden.
  std::string problem;
  std::string saveProblem() override { return problem; }

  int getInt(const std::string& k) override { return values.getInt(k); }
  std::string getString(const std::string& k) override { return values.getString(k); }
  void setInt(const std::string& k, int v) override { values.setInt(k, v); }
  void setString(const std::string& k, const std::string& v) override { values.setString(k, v); }
  bool hasKey(const std::string& k) override { return values.hasKey(k); }
  std::vector<Entry> all() override { return values.all(); }
  void clearAll() override { values.clearAll(); }

 private:
  // Holds the real keys and values. Every call but saveProblem() is forwarded here, so the game
  // can read and write its profile as usual while the test sets only the reason.
  platform::MemoryProfileStore values;
};

class SaveNoticeTest : public testing_support::GameFixture {
 protected:
  WaitingStore store;
  std::string reasonText() { return obj("SaveNoticeReason")->get<engine::UILabel>()->text; }
};

TEST_F(SaveNoticeTest, ShowsOnEveryLevelWhileChangesWaitAndGoesOnceSaved) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    boot(level);
    // Set after boot(), so boot() runs before this store is in place. The test object owns the
    // store, and the service only gets its address.
    platform::Services::profile = &store;
    store.problem.clear();
    step(2);
    EXPECT_FALSE(on("SaveNoticePanel"));

    store.problem = "database or disk is full";
    step();
    EXPECT_TRUE(on("SaveNoticePanel"));
    EXPECT_EQ(reasonText(), "The disk is full.");
    EXPECT_TRUE(ProfileSaveNotice::profileSaveNotice->shown);

    // The reason changes while the panel is already up, without clearing first, so the text must
    // follow the current reason and not keep the first one shown.
    store.problem = "database is locked";
    step();
    EXPECT_EQ(reasonText(), "Another program is using the profile.");

    store.problem.clear();
    step();
    EXPECT_FALSE(on("SaveNoticePanel"));
  }
}

TEST(ProfileSaveNoticeText, NamesTheCommonCausesPlainly) {
  // The second reason also holds "disk I/O error", so the full disk must win over the general
  // case, which repeats the raw reason after a colon. An empty reason gives an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"database or disk is full", "The disk is full."},
      {"disk I/O error (No space left on device)", "The disk is full."},
      {"database is locked", "Another program is using the profile."},
      {"attempt to write a readonly database", "The profile cannot be written."},
      {"disk I/O error", "The profile cannot be written: disk I/O error"},
      {"", ""},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(ProfileSaveNotice::describe(reason), text) << reason;
}

}  // namespace
