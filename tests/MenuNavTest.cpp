// Menus driven by the keyboard and the gamepad: the focus moves among the buttons a click could
// press, select presses the focused one through the click's own path, the pointer hides the
// focus, and during a run the same keys are left to the runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "engine/UIFocus.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "support/GameFixture.h"
#include "support/Simulate.h"
#include "track/GameScript.h"

using engine::NavKey;
using engine::UIFocus;
using P = velmora::PlayerController;
using UI = velmora::UIManagerScript;

namespace {

class MenuNavTest : public testing_support::GameFixture {
 protected:
  void bootMenu(std::initializer_list<std::pair<const char*, int>> values = {}) {
    profile.setInt("SetPlayerProfile", 1);  // past the first start: no disclaimer
    for (const auto& [k, v] : values) profile.setInt(k, v);
    boot();
    step();
  }
  // One frame whose input is these keys, as the window or a script delivers them.
  void keys(const std::vector<NavKey>& ks) {
    for (NavKey k : ks) {
      engine::Input::beginFrame();
      UIFocus::key(eng->scene(), k);
      eng->frame();
      clock.advance(1.0 / 60.0);
    }
  }
  std::string focused() { return UIFocus::focusedName(); }
  std::vector<std::string> reachable() {
    std::vector<std::string> names;
    for (engine::UIButton* b : UIFocus::candidates(eng->scene())) names.push_back(b->gameObject().name());
    return names;
  }
  void call(const std::string& op) { engine::Registry::operations().at(op)(); }
};

TEST_F(MenuNavTest, KeysWalkThePagesAndPressLikeAClick) {
  struct Case {
    const char* name;
    const char* opens;  // operation that brings the page up ("" = the main menu)
    std::vector<NavKey> keys;
    const char* focusBeforeLast;  // focused button before the last key
    int page;                     // current page after the keys
  };
  const std::vector<Case> cases = {
      // Keyboard: the first arrow shows the focus on PLAY, Enter presses it.
      {"main menu to a run", "", {NavKey::Down, NavKey::Select}, "PlayButton", UI::PAGE_NONE},
      // Gamepad: d-pad down shows it on the store's first button, A opens the upgrades.
      {"store to upgrades", "MainMenuButtonsManager.storeButtonClicked", {NavKey::Down, NavKey::Select},
       "StoreUpgradesButton", UI::PAGE_UP_GRADE},
      {"store to items", "MainMenuButtonsManager.storeButtonClicked", {NavKey::Down, NavKey::Down, NavKey::Select},
       "StorePurchaseButton", UI::PAGE_PURCHASE},
      {"main menu to the store", "", {NavKey::Up, NavKey::Down, NavKey::Left, NavKey::Down, NavKey::Down, NavKey::Select},
       "StoreButton", UI::PAGE_STORE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bootMenu();
    if (*c.opens) call(c.opens);
    step();
    std::vector<NavKey> head(c.keys.begin(), c.keys.end() - 1);
    keys(head);
    EXPECT_EQ(focused(), c.focusBeforeLast);
    keys({c.keys.back()});
    EXPECT_EQ(UI::currentPage, c.page);
  }
}

// On the pages that spend coins, the first key (and a press right after it) spends nothing.
TEST_F(MenuNavTest, TheFirstKeyOnAPageThatSpendsLandsOnNoSpendingButton) {
  const std::pair<const char*, const char*> pages[] = {
      {"StoreManager.upgradesButtonClicked", "UpgradeBackButton"},
      {"StoreManager.purchaseButtonClicked", "PurchasePowerMaskButton"},
      {"MainMenuButtonsManager.missionButtonClicked", "MissionBackButton"},
  };
  for (const auto& [opens, first] : pages) {
    SCOPED_TRACE(opens);
    bootMenu({{"Coins", 100000}});
    if (std::string(opens).rfind("StoreManager", 0) == 0) call("MainMenuButtonsManager.storeButtonClicked");
    call(opens);
    step();
    keys({NavKey::Down});
    EXPECT_EQ(focused(), first);
    keys({NavKey::Select});
    EXPECT_EQ(profile.getInt("Coins"), 100000);
  }
}

TEST_F(MenuNavTest, TheFocusFollowsOntoTheNextPage) {
  bootMenu();
  keys({NavKey::Down, NavKey::Down, NavKey::Left, NavKey::Down, NavKey::Down});  // PLAY -> ... -> STORE
  ASSERT_EQ(focused(), "StoreButton");
  keys({NavKey::Select});
  ASSERT_EQ(UI::currentPage, UI::PAGE_STORE);
  EXPECT_EQ(focused(), "StoreUpgradesButton") << "the new page's first button, without another key";
}

TEST_F(MenuNavTest, ButtonsAClickCouldNotPressAreNeverFocused) {
  // A greyed buy button (too few coins) is off the purchase page; press handling switched off
  // on a main-menu button keeps it out too.
  bootMenu({{"Coins", 0}});
  call("MainMenuButtonsManager.storeButtonClicked");
  call("StoreManager.purchaseButtonClicked");
  step();
  ASSERT_EQ(UI::currentPage, UI::PAGE_PURCHASE);
  for (int i = 0; i < 6; ++i) {
    keys({NavKey::Down});
    EXPECT_NE(focused(), "PurchaseBuyButton");
  }
  for (const std::string& n : reachable()) EXPECT_NE(n, "PurchaseBuyButton");

  bootMenu();
  obj("StoreButton")->get<engine::UIButton>()->isEnabled = false;
  keys({NavKey::Down, NavKey::Down, NavKey::Left, NavKey::Down, NavKey::Down});
  for (const std::string& n : reachable()) EXPECT_NE(n, "StoreButton");
  EXPECT_NE(focused(), "StoreButton");
  keys({NavKey::Select});
  EXPECT_NE(UI::currentPage, UI::PAGE_STORE);
}

TEST_F(MenuNavTest, ThePointerHidesTheFocusAndTheNextKeyOnlyShowsIt) {
  bootMenu();
  keys({NavKey::Right});
  ASSERT_EQ(focused(), "PlayButton");
  UIFocus::hide();
  EXPECT_EQ(focused(), "");
  keys({NavKey::Select});  // shows the focus again; presses nothing unseen
  EXPECT_EQ(focused(), "PlayButton");
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
}

TEST_F(MenuNavTest, DuringARunTheKeysAreTheRunnersAndTheFocusIsGone) {
  bootMenu();
  keys({NavKey::Down});
  velmora::GameScript::isTutorialOn = false;
  ASSERT_TRUE(click("PlayButton"));
  step();
  P::playerLookBack = true;
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_HUD && velmora::CameraScript::cameraSet; }, 1200));
  for (NavKey k : {NavKey::Left, NavKey::Right, NavKey::Up, NavKey::Down, NavKey::Select})
    EXPECT_FALSE(UIFocus::key(eng->scene(), k));
  EXPECT_EQ(focused(), "");
  // Paused, the pause page is a menu again.
  ASSERT_TRUE(click("PauseButton"));
  ASSERT_EQ(UI::currentPage, UI::PAGE_PAUSE_SCREEN);
  EXPECT_EQ(focused(), "ResumeButton");
  keys({NavKey::Select});
  EXPECT_NE(UI::currentPage, UI::PAGE_PAUSE_SCREEN);
}

// From outside: a script's press keys drive the focus on a menu and steer in a run.
TEST(MenuNavProgram, ScriptPressesMoveTheFocusThenSteer) {
  using namespace testing_support;
  const auto script = writeTemp("menu-nav.txt",
                                "at 5 press Down\n"
                                "at 10 press Jump\n"  // up to the leaderboard button
                                "at 12 press Down\n"  // and back
                                "at 15 press Select\n"
                                "at 400 press Right\n");
  Simulation s;
  s.script = script;
  s.frames = 420;
  s.trace = {"UI.focusedButton", "UIManagerScript.currentPage", "PlayerController.lane"};
  const auto t = simulate(s);
  ASSERT_EQ(t.size(), 420u);
  EXPECT_EQ(t[3]["UI.focusedButton"], "");
  EXPECT_EQ(t[4]["UI.focusedButton"], "PlayButton");
  EXPECT_EQ(t[9]["UI.focusedButton"], "MenuLeaderboardButton");
  EXPECT_EQ(t[13]["UI.focusedButton"], "PlayButton");
  EXPECT_EQ(t[14]["UIManagerScript.currentPage"], UI::PAGE_NONE);
  EXPECT_EQ(t[14]["UI.focusedButton"], "");
  // The menu's keys moved no lane; the run's Right does.
  EXPECT_EQ(t[398]["PlayerController.lane"], t[0]["PlayerController.lane"]);
  EXPECT_NE(t[419]["PlayerController.lane"], t[0]["PlayerController.lane"]);
}

}  // namespace
