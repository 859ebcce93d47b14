// The missions page on the real game level: texts with their live counters, marks and
// buy-off buttons by balance, the progress bar by quarters, buying off (up to the next pack)
// and the way back to where the page was opened from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "missions/MissionsManager.h"
#include "missions/MissionsPack.h"
#include "screens/UIManagerScript.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"

namespace {

using UI = velmora::UIManagerScript;
using MP = velmora::MissionsPack;
using MM = velmora::MissionsManager;

// Runs the real level through GameFixture and finds pages, labels and buttons by object name, so
// renaming an object in the scene breaks these tests.
class MissionsScreenTest : public testing_support::GameFixture {
 protected:
  // A profile past its first start whose mission packs stand at `missions` (twenty flags).
  void bootWith(int coins, const std::string& missions, int rolls = 0) {
    // Everything goes into the profile before boot(), since the level reads it as it starts. The
    // two Set keys mark the profile as used, so the start keeps the flags and coins given here.
    profile.setInt("SetPlayerProfile", 1);
    profile.setInt("SetMissionPacks", 1);
    profile.setString("Missions", missions);
    profile.setInt("mission1_Roll", rolls);
    profile.setInt("Coins", coins);
    boot();
    step();
  }
  void openFromMenu() {
    ASSERT_TRUE(click("MissionsButton"));
    ASSERT_EQ(UI::currentPage, UI::PAGE_MISSION);
  }
  std::string text(const std::string& labelObject) {
    // A missing object or label yields a marker text with its name instead of a null access, so
    // the failed comparison says which label was not found.
    engine::GameObject* o = obj(labelObject);
    engine::UILabel* l = o ? o->getInChildren<engine::UILabel>() : nullptr;
    return l ? l->text : "<no label " + labelObject + ">";
  }
  // Loops in these tests count from 0 and the scene's objects from 1: slot("MissionDone", 0) is
  // "MissionDone1".
  static std::string slot(const char* what, int i) { return what + std::to_string(i + 1); }
  // Goes through the live manager on each call, so it may be used only between a boot and the
  // TearDown() that follows it.
  engine::UIPanel& bar() { return *MM::missionManager->clippingPanel; }
};

TEST_F(MissionsScreenTest, StaysHiddenUntilOpened) {
  bootWith(0, "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  EXPECT_FALSE(on("missionScreenTemplate"));
  ASSERT_NE(MM::missionManager, nullptr);
}

TEST_F(MissionsScreenTest, TextsCarryTheirLiveCounters) {
  bootWith(0, "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", 12);
  openFromMenu();
  EXPECT_EQ(text("MissionTitle"), "Mission Pack 1\n(Increases Multiplier to 2X)");
  EXPECT_EQ(text("MissionText1"), "Roll a total of 50 times (12/50).\nSkip Cost: 2000 coins");
  // This mission has no "/" in its text, so no count is put in, unlike the roll and diamond lines
  // around it.
  EXPECT_EQ(text("MissionText3"), "Collect 2000 coins in a single session.\nSkip Cost: 2000 coins");
  EXPECT_EQ(text("MissionText4"), "Collect 10 Diamonds (0/10).\nSkip Cost: 2000 coins");
  EXPECT_EQ(text("MissionBalanceLabel"), "0");
  struct Splice {
    std::string in;
    int counter;
    std::string out;
  };
  // The count goes in just before the first slash and later slashes are left alone: 5 in "a/b/c"
  // gives "a5/b/c". Text without a slash comes back unchanged.
  for (const Splice& s : {Splice{"no counter here", 3, "no counter here"}, Splice{"(/20)", 7, "(7/20)"},
                          Splice{"/", 0, "0/"}, Splice{"a/b/c", 5, "a5/b/c"}})
    EXPECT_EQ(MM::withCounter(s.in, s.counter), s.out) << s.in;
}

TEST_F(MissionsScreenTest, ButtonsAndMarksFollowTheFlagsAndTheBalance) {
  struct Case {
    int coins;
    std::string missions;
    int done[4];  // 1 = mark shown, both buttons hidden
    bool live;    // open missions' buttons live (otherwise greyed)
  };
  // Skipping costs 2000 coins in pack 1, so 1999 greys the buttons and exactly 2000 makes them
  // live. In the last case pack 1 is full and the page shows pack 2, where a skip costs 4000 and
  // 3999 falls short; its marks are read from flags 4 to 7.
  const Case cases[] = {
      {1999, "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", {0, 0, 0, 0}, false},
      {2000, "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", {0, 0, 0, 0}, true},
      {2000, "0|1|0|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", {0, 1, 0, 1}, true},
      {3999, "1|1|1|1|0|0|1|0|0|0|0|0|0|0|0|0|0|0|0|0", {0, 0, 1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missions + " with " + std::to_string(c.coins));
    bootWith(c.coins, c.missions);
    openFromMenu();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(on(slot("MissionDone", i)), c.done[i] == 1) << i;
      EXPECT_EQ(on(slot("MissionSkipButton", i)), !c.done[i] && c.live) << i;
      EXPECT_EQ(on(slot("MissionSkipDeselect", i)), !c.done[i] && !c.live) << i;
    }
    // Each case needs its own start of the level. The test framework calls TearDown() again after
    // the body, so the fixture has to bear two calls in a row.
    TearDown();
  }
}

TEST_F(MissionsScreenTest, ProgressBarShowsAQuarterPerMissionDone) {
  // The position in the list is the number of missions done. The done ones are not always the
  // first, because the bar depends on how many are done and not on which.
  const char* packs[] = {"0|0|0|0", "1|0|0|0", "0|1|0|1", "1|1|0|1", "1|1|1|1"};
  for (int done = 0; done <= 4; ++done) {
    SCOPED_TRACE(packs[done]);
    // With all four of pack 1 done pack 2 is current, with nothing done in it.
    bootWith(0, std::string(packs[done]) + "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
    openFromMenu();
    const int shown = done == 4 ? 0 : done;
    EXPECT_EQ(MM::missionManager->subMissionCompleted, shown);
    // The clip centre moves left by a quarter of the width for each open mission: with one done it
    // stands at -0.75 of the width, with none at a full width.
    EXPECT_FLOAT_EQ(bar().clipCenter.x, -0.25f * bar().clipSize.x * static_cast<float>(4 - shown));
    TearDown();
  }
  bootWith(0, "1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1|1");
  openFromMenu();
  EXPECT_FLOAT_EQ(bar().clipCenter.x, 0);  // every mission done: the last pack's bar is full
  // Multiplying a negative factor by zero open missions gives -0.0, which compares equal to 0, so
  // the check above cannot see it and the sign bit has to be read.
  EXPECT_FALSE(std::signbit(bar().clipCenter.x)) << "a trace would print the full bar's centre as -0.0";
  EXPECT_EQ(text("MissionTitle"), "Mission Pack 5\n(Increases Multiplier to 6X)");
}

TEST_F(MissionsScreenTest, BuyingTheLastOpenMissionMovesOnToTheNextPack) {
  // Stored before the start, where pack 1 is current, so the 7 can reach the page only if buying
  // off loads the next pack's counters.
  profile.setInt("mission2_Trucks", 7);
  bootWith(2500, "1|1|0|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  openFromMenu();
  // Drops the lines logged while starting and opening the page, so the message looked for at the
  // end must come from the purchase.
  engine::Log::clear();
  ASSERT_TRUE(click("MissionSkipButton3"));
  // 2500 less the 2000 that a skip costs in pack 1.
  EXPECT_EQ(profile.getInt("Coins"), 500);
  EXPECT_EQ(profile.getString("Missions"), "1|1|1|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  EXPECT_EQ(MP::currMission, 2);
  EXPECT_EQ(text("MissionTitle"), "Mission Pack 2\n(Increases Multiplier to 3X)");
  EXPECT_EQ(text("MissionText1"), "Avoid 20 Blue Container Trucks (7/20).\nSkip Cost: 4000 coins");
  EXPECT_EQ(text("MissionBalanceLabel"), "500");
  // The page has moved to pack 2, where a skip costs 4000, so the 500 coins left grey all four
  // buttons.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(on(slot("MissionDone", i)));
    EXPECT_TRUE(on(slot("MissionSkipDeselect", i)));
  }
  EXPECT_TRUE(engine::Log::contains("current mission:1"));
}

TEST_F(MissionsScreenTest, ABuyOffTheBalanceCannotCoverOrOfADoneMissionIsRefused) {
  bootWith(2000, "0|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  openFromMenu();
  // A done mission hides both its buttons, so it cannot be clicked. Calling the registered
  // operation directly tests that the handler itself refuses it.
  engine::Registry::operations().at("MissionsManager.skipClicked_2")();  // already done
  EXPECT_EQ(profile.getInt("Coins"), 2000);
  // The button was drawn live for 2000 coins and stays clickable, so the click has to check the
  // balance afresh: 1500 does not cover 2000.
  profile.setInt("Coins", 1500);  // spent elsewhere after the page was drawn
  ASSERT_TRUE(click("MissionSkipButton1"));
  EXPECT_EQ(profile.getInt("Coins"), 1500);
  EXPECT_EQ(profile.getString("Missions"), "0|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  EXPECT_EQ(MP::missions[0][0], 0);
  // The page now shows the balance as it is.
  EXPECT_EQ(text("MissionBalanceLabel"), "1500");
  EXPECT_TRUE(on("MissionSkipDeselect1"));
  EXPECT_FALSE(on("MissionSkipButton1"));
}

TEST_F(MissionsScreenTest, BackReturnsToThePageItWasOpenedFrom) {
  bootWith(0, "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  openFromMenu();
  ASSERT_TRUE(click("MissionBackButton"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  openFromMenu();
  backKey();
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);

  // From the pause page of a run, and back to it (by button and by the back key).
  UI::twinPositionToOutOFScreen(UI::uiManagerScript->mainMaenuTemplate);
  // The pages are swapped by hand, menu out and pause in, so the way back can be tested without
  // playing a run.
  UI::twinPositionToCenterOFScreen(UI::uiManagerScript->pauseTemplate);
  // The first round goes back by button, the second by key. The second starts from the pause page
  // the first one returned to.
  for (int byKey = 0; byKey < 2; ++byKey) {
    ASSERT_TRUE(click("PauseMissionsButton"));
    ASSERT_EQ(UI::currentPage, UI::PAGE_MISSION);
    if (byKey) backKey();
    else ASSERT_TRUE(click("MissionBackButton"));
    EXPECT_EQ(UI::currentPage, UI::PAGE_PAUSE_SCREEN);
    // The page number alone could be right while the wrong page is showing, so what is on screen
    // is checked as well.
    EXPECT_TRUE(on("pauseTemplate"));
    EXPECT_FALSE(on("missionScreenTemplate"));
  }
}

}  // namespace
