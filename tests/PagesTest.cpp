// The pages of the game on the real game level: the page manager's set-up and transitions,
// the screen refreshes, the promotion page's conditions, the HUD, the power buttons with their
// cooldown, the pause rules (button, back key, focus, stall, tutorial freeze), the start level,
// and a scripted session of the velmora program from the menu into a run and out of a pause.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "objects/BegningTutorialScript.h"
#include "objects/TutorialScript.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/AboutManager.h"
#include "screens/GuiButtonManager.h"
#include "screens/HudManager.h"
#include "screens/MainMenuButtonsManager.h"
#include "screens/UIManagerScript.h"
#include "services/RecommendationEngine.h"
#include "support/RunFixture.h"
#include "support/Simulate.h"
#include "track/GameScript.h"

using velmora::CharacterState;
using velmora::GameScript;
using velmora::GuiButtonManager;
using velmora::HudManager;
using P = velmora::PlayerController;
using UI = velmora::UIManagerScript;

namespace {

// The promotion page's component as the page manager sees it.
class FakeReco : public velmora::RecommendationEngine {
 public:
  int refreshes = 0;
  void callEveryFirstTime() override { ++refreshes; }
};

class PagesTest : public testing_support::RunFixture {
 protected:
  // Each test boots for itself: some look at the level as its set-up leaves it, before a frame.
  void SetUp() override {}
  // Stand-ins a test puts in place live on its stack: never leave them registered.
  void TearDown() override {
    velmora::RecommendationEngine::recoEngine = nullptr;
    velmora::BegningTutorialScript::begningTutorial = nullptr;
    GameFixture::TearDown();
  }
  UI& ui() { return *UI::uiManagerScript; }
  GuiButtonManager& gui() { return *GuiButtonManager::guiButtonManager; }
  void call(const std::string& op) { engine::Registry::operations().at(op)(); }
  int wallMark() { return clock.seconds() + 60 * clock.minutes(); }

  void pauseRun() {
    ASSERT_TRUE(click("PauseButton"));
    ASSERT_EQ(UI::currentPage, UI::PAGE_PAUSE_SCREEN);
  }

  // The pages this level holds and whether each is on.
  std::set<std::string> pagesOn() {
    std::set<std::string> out;
    for (const char* n : {"mainMaenuTemplate", "guiButtonsTemplate", "hudTemplate", "pauseTemplate", "aboutTemplate",
                          "exitScreenTemplate", "leaderboardTemplate"})
      if (on(n)) out.insert(n);
    return out;
  }
};

TEST_F(PagesTest, SetUpLeavesOnlyTheMainMenuOn) {
  boot();
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_EQ(UI::previousPage, UI::PAGE_NONE);
  EXPECT_EQ(pagesOn(), std::set<std::string>{"mainMaenuTemplate"});
  EXPECT_TRUE(on("highScoreBoard"));
  const std::map<std::string, int> table{
      {"aboutTemplate", 0},          {"exitScreenTemplate", 1},     {"guiButtonsTemplate", 2},
      {"hudTemplate", 3},            {"mainMaenuTemplate", 4},      {"meScreenTemplate", 5},
      {"pauseTemplate", 6},          {"purchaseScreenTemplate", 7}, {"resultScreenTemplate", 8},
      {"storeScreenTemplate", 9},    {"upgradsScreenTemplate", 10}, {"saveMeScreenTemplate", 11},
      {"recoPage", 13},              {"missionScreenTemplate", 14}, {"leaderboardTemplate", 15},
      {"debugPage", 16},             {"dailyTemplate", 17}};
  EXPECT_EQ(UI::pageTable, table);
  EXPECT_EQ(UI::identityVec, ui().gameObject().position());
  EXPECT_EQ(UI::outOfScreenVec, engine::Vec3(1080, 1920, 0));
  // Every page of the menu is in the game, so each of its buttons is there (the pause page's
  // missions button comes up with the pause page).
  for (const char* b : {"PlayButton", "AboutButton", "QuitButton", "StoreButton", "CharacterButton", "MissionsButton",
                        "MenuLeaderboardButton", "MenuDailyButton"})
    EXPECT_TRUE(on(b)) << b;
  for (const char* p : {"storeScreenTemplate", "upgradsScreenTemplate", "purchaseScreenTemplate", "meScreenTemplate",
                        "missionScreenTemplate"})
    EXPECT_FALSE(on(p)) << p;
}

TEST_F(PagesTest, PageTransitions) {
  // Each route starts on a fresh game level; "<back>" is a release of the back key, "<run>"
  // starts a run and waits for its pages, "<pause>" taps the pause button.
  struct Route {
    std::vector<std::string> steps;
    int current, previous;
    std::set<std::string> pages;
  };
  const std::set<std::string> inRun{"guiButtonsTemplate", "hudTemplate"};
  const Route routes[] = {
      {{"AboutButton"}, 0, 4, {"aboutTemplate"}},
      {{"AboutButton", "AboutBackButton"}, 4, 0, {"mainMaenuTemplate"}},
      {{"AboutButton", "<back>"}, 4, 0, {"mainMaenuTemplate"}},
      {{"MenuLeaderboardButton"}, 15, 4, {"leaderboardTemplate"}},
      {{"MenuLeaderboardButton", "<back>"}, 4, 15, {"mainMaenuTemplate"}},
      {{"QuitButton"}, 1, 4, {"exitScreenTemplate"}},
      {{"<back>"}, 1, 4, {"exitScreenTemplate"}},
      {{"QuitButton", "ExitBackButton"}, 4, 1, {"mainMaenuTemplate"}},
      {{"QuitButton", "<back>"}, 4, 1, {"mainMaenuTemplate"}},
      {{"PlayButton"}, -1, -1, {}},
      {{"<run>"}, 3, 2, inRun},
      {{"<run>", "<pause>"}, 6, 3, {"pauseTemplate"}},
      {{"<run>", "<back>"}, 6, 3, {"pauseTemplate"}},
      {{"<run>", "<pause>", "ResumeButton"}, 2, 3, inRun},
      {{"<run>", "<pause>", "<back>"}, 2, 3, inRun},
      // One release is one page action: pause, resume (HUD, then buttons), pause again.
      {{"<run>", "<back>", "<back>", "<back>"}, 6, 2, {"pauseTemplate"}},
      {{"<run>", "<pause>", "PauseQuitButton"}, 4, 6, {"mainMaenuTemplate"}},
      // A restart passes through the menu, which takes itself off at once.
      {{"<run>", "<pause>", "RestartButton"}, 4, 6, {}},
  };
  for (const Route& r : routes) {
    std::string name;
    for (const std::string& s : r.steps) name += s + " ";
    SCOPED_TRACE(name);
    boot();
    step();
    for (const std::string& s : r.steps) {
      if (s == "<back>") backKey();
      else if (s == "<run>") startRun();
      else if (s == "<pause>") pauseRun();
      else ASSERT_TRUE(click(s)) << s;
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(UI::currentPage, r.current);
    EXPECT_EQ(UI::previousPage, r.previous);
    EXPECT_EQ(pagesOn(), r.pages);
    TearDown();
  }
}

TEST_F(PagesTest, ExitOkQuitsTheGame) {
  boot();
  ASSERT_TRUE(click("QuitButton"));
  EXPECT_FALSE(eng->quitRequested());
  ASSERT_TRUE(click("ExitOkButton"));
  EXPECT_TRUE(eng->quitRequested());
}

TEST_F(PagesTest, TheBackKeyOpensTheExitPageOnlyInTheStartPose) {
  boot();
  step();
  ASSERT_EQ(P::state, CharacterState::StartCutscene);
  P::state = CharacterState::StartLookBack;  // the player has begun to turn for the run
  backKey();
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_FALSE(on("exitScreenTemplate"));
}

TEST_F(PagesTest, EachPageRefreshRunsWhenThePageComesOn) {
  boot();
  engine::Log::clear();
  // About: the text back at its start.
  auto* about = velmora::AboutManager::aboutManager;
  ASSERT_NE(about, nullptr);
  about->panelObject->scroll = 200;
  UI::twinPositionToCenterOFScreen(ui().aboutTemplate);
  EXPECT_EQ(about->panelObject->scroll, 0);
  EXPECT_TRUE(engine::Log::contains("page = 0 name:aboutTemplate"));
  EXPECT_FALSE(engine::Log::contains("Page Ingame"));

  // HUD: markers off, the selected character's face.
  profile.setInt("Me", 1);
  obj("TwoXPack")->setActive(true);
  UI::twinPositionToCenterOFScreen(ui().hudTemplate);
  EXPECT_FALSE(on("TwoXPack"));
  EXPECT_TRUE(on("FaceLisel"));
  EXPECT_FALSE(on("FaceTovan"));
  EXPECT_TRUE(engine::Log::contains("Page Ingame"));

  // In-run buttons: the owned counts from the profile.
  profile.setInt("PowerMaskCnt", 3);
  profile.setInt("SuperBikeCnt", 0);
  UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);
  EXPECT_EQ(gui().faceMaskCnt, 3);
  EXPECT_EQ(gui().faceMaskCntLabel->text, "3");
  EXPECT_TRUE(on("MaskButton"));
  EXPECT_FALSE(on("BykeButton"));
  EXPECT_TRUE(on("BykeButtonDeselect"));

  // Bringing the current page on again: previous = current, and its refresh runs again.
  UI::twinPositionToCenterOFScreen(ui().aboutTemplate);
  about->panelObject->scroll = 120;
  UI::twinPositionToCenterOFScreen(ui().aboutTemplate);
  EXPECT_EQ(UI::previousPage, UI::PAGE_ABOUT);
  EXPECT_EQ(UI::currentPage, UI::PAGE_ABOUT);
  EXPECT_EQ(about->panelObject->scroll, 0);

  // Main menu: the tutorial toggle follows the flag; the other look is left alone.
  GameScript::isTutorialOn = false;
  UI::twinPositionToCenterOFScreen(ui().mainMaenuTemplate);
  EXPECT_FALSE(on("TutOnButton"));
}

TEST_F(PagesTest, AdNetworkSeedingFillsOneKeyPerRun) {
  boot();
  const char* keys[] = {"AD_VALUE_PAUSE_MAIN_MENU", "AD_VALUE_LIFE_LOST",  "AD_VALUE_IN_GAME",
                        "AD_VALUE_STORE_MENU",      "AD_VALUE_OTHER_MENU", "AD_VALUE_FLURRY_FULLSCREEN"};
  const int seeds[] = {7, 8, 3, 10, 10, 9};
  for (const char* k : keys) profile.setInt(k, 0);
  for (int run = 1; run <= 7; ++run) {
    UI::seedAdNetworkValues();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(profile.getInt(keys[i]), i < run ? seeds[i] : 0) << keys[i] << " run " << run;
  }
  // A key the configuration server set to 0 is seeded again, and nothing else.
  profile.setInt("AD_VALUE_IN_GAME", 0);
  UI::seedAdNetworkValues();
  EXPECT_EQ(profile.getInt("AD_VALUE_IN_GAME"), 3);
}

TEST_F(PagesTest, PromotionPageShowsOnlyOverTheMenuAfterTheResults) {
  struct Case {
    const char* what;
    int current, previous;
    bool registered, viewed, ready, shown;
  };
  const Case cases[] = {
      {"after the results", 4, 8, true, false, true, true},
      {"first menu of the level", 4, -1, true, false, true, false},
      {"menu after the pause page", 4, 6, true, false, true, false},
      {"not over the menu", 9, 8, true, false, true, false},
      {"picture not ready", 4, 8, true, false, false, false},
      {"already shown once", 4, 8, true, true, true, false},
      {"no promotion component", 4, 8, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    engine::GameObject& page = eng->scene().create("recoPage", &ui().gameObject());
    page.setPosition(UI::outOfScreenVec);
    FakeReco reco;
    reco.viewByUser = c.viewed;
    reco.readyToView = c.ready;
    if (c.registered) velmora::RecommendationEngine::recoEngine = &reco;
    UI::currentPage = c.current;
    UI::previousPage = c.previous;
    UI::twinRecoEngineToCenterOfScreen(&page);
    EXPECT_EQ(page.position() == UI::identityVec, c.shown);
    EXPECT_EQ(on("mainMaenuTemplate"), !c.shown);
    EXPECT_EQ(on("highScoreBoard"), !c.shown);
    EXPECT_EQ(reco.viewByUser, c.viewed || c.shown);
    velmora::RecommendationEngine::recoEngine = nullptr;
    TearDown();
  }
}

TEST_F(PagesTest, PromotionPageComesWithTheMenuAfterTheResultsAndGoesWithItsSkip) {
  boot();
  engine::GameObject& page = eng->scene().create("recoPage", &ui().gameObject());
  ui().recoPage = &page;
  page.setPosition(UI::outOfScreenVec);
  FakeReco reco;
  reco.readyToView = true;
  velmora::RecommendationEngine::recoEngine = &reco;

  // After a restart from the pause page the menu never offers it.
  P::wasRestarted = true;
  UI::currentPage = UI::PAGE_RESULT;
  UI::twinPositionToCenterOFScreen(ui().mainMaenuTemplate);
  EXPECT_EQ(page.position(), UI::outOfScreenVec);
  P::wasRestarted = false;

  UI::currentPage = UI::PAGE_RESULT;
  UI::twinPositionToCenterOFScreen(ui().mainMaenuTemplate);
  EXPECT_EQ(page.position(), UI::identityVec);
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_FALSE(on("mainMaenuTemplate"));
  // Nothing answers the back key while it is up.
  backKey();
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_FALSE(on("exitScreenTemplate"));

  UI::twinRecoEngineToOutOFScreen(&page);
  EXPECT_EQ(page.position(), UI::outOfScreenVec);
  EXPECT_TRUE(on("mainMaenuTemplate"));
  EXPECT_TRUE(on("highScoreBoard"));
  EXPECT_EQ(UI::previousPage, UI::PAGE_MAIN_MENU);
  // Shown at most once per level start.
  UI::currentPage = UI::PAGE_RESULT;
  UI::twinPositionToCenterOFScreen(ui().mainMaenuTemplate);
  EXPECT_EQ(page.position(), UI::outOfScreenVec);
  EXPECT_EQ(reco.refreshes, 0);  // the page is moved, never switched through the page table
  velmora::RecommendationEngine::recoEngine = nullptr;
}

TEST_F(PagesTest, HudShowsTheRunAndSwitchesMarkersOnChangeOnly) {
  boot();
  UI::twinPositionToCenterOFScreen(ui().hudTemplate);
  HudManager& hud = *HudManager::hudManager;
  GameScript::currentDistanceTravelled = 0;
  GameScript::currentCoinsCollected = 0;
  GameScript::totalCoins = 900;
  hud.update();
  EXPECT_EQ(hud.score_Distance_Label->text, "0 m");
  EXPECT_EQ(hud.score_Coins_Label->text, "0");  // this run's coins, not the balance
  GameScript::currentDistanceTravelled = 1234;
  GameScript::currentCoinsCollected = 57;
  GameScript::currentDiamondsCollected = 3;
  hud.update();
  EXPECT_EQ(hud.score_Distance_Label->text, "1234 m");
  EXPECT_EQ(hud.score_Coins_Label->text, "57");
  EXPECT_EQ(hud.score_Diamonds_Label->text, "3");

  struct Marker {
    bool* powerUp;
    bool* flag;
    const char* object;
  };
  for (const Marker& m : {Marker{&P::skatesActivated, &HudManager::multiplayerFlag, "TwoXPack"},
                          Marker{&P::bikeActivated, &HudManager::multiplayerFlagx2, "FourXPack"}}) {
    SCOPED_TRACE(m.object);
    *m.powerUp = true;
    hud.update();
    EXPECT_TRUE(on(m.object));
    EXPECT_TRUE(*m.flag);
    // A refresh during the power-up switches the marker off until the power-up changes.
    hud.callEveryFirstTime();
    hud.update();
    EXPECT_FALSE(on(m.object));
    EXPECT_TRUE(*m.flag);
    *m.powerUp = false;
    hud.update();
    EXPECT_FALSE(on(m.object));
    EXPECT_FALSE(*m.flag);
    *m.powerUp = true;
    hud.update();
    EXPECT_TRUE(on(m.object));
    *m.powerUp = false;
    hud.update();
    EXPECT_FALSE(on(m.object));
  }
}

TEST_F(PagesTest, FiringTheLastBikeGreysItAndLocksTheMaskForTheCooldown) {
  boot();
  profile.setInt("PowerMaskCnt", 2);
  profile.setInt("SuperBikeCnt", 1);
  UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);
  ASSERT_TRUE(on("BykeButton"));
  EXPECT_EQ(gui().bikeCntLabel->text, "1");

  ASSERT_TRUE(click("BykeButton"));
  EXPECT_TRUE(P::bike);
  EXPECT_EQ(profile.getInt("SuperBikeCnt"), 0);
  EXPECT_EQ(gui().bikeCntLabel->text, "0");
  EXPECT_FALSE(on("BykeButton"));
  EXPECT_TRUE(on("BykeButtonDeselect"));
  EXPECT_FALSE(gui().bikeClippingFlag);
  EXPECT_TRUE(gui().maskClippingFlag);
  EXPECT_FALSE(gui().maskImageButtonScript->isEnabled);
  EXPECT_FALSE(click("MaskButton"));
  P::bike = false;
  P::hidePowerButtons = false;  // the bike itself hides the buttons; the cooldown alone must hold

  const float last = gui().lastForSeconds;
  auto* shade = eng->scene().find("MaskCooldownShade")->get<engine::UISprite>();
  ASSERT_TRUE(stepUntil([&] { return gui().msElapsed >= last / 2; }, 2000));
  EXPECT_NEAR(gui().maskClipPanel->clipCenter.y, gui().clipBoxHeight / 2, 0.5);
  EXPECT_NEAR(shade->fillAmount, 0.5, 0.02);
  gui().guiButtonMask();  // a tap that reaches the handler during the cooldown changes nothing
  EXPECT_EQ(profile.getInt("PowerMaskCnt"), 2);
  EXPECT_FALSE(P::boost);

  ASSERT_TRUE(stepUntil([&] { return !gui().maskClippingFlag; }, 2000));
  EXPECT_GE(gui().msElapsed, last);
  EXPECT_LT(gui().msElapsed, last + 0.05);
  EXPECT_TRUE(gui().maskImageButtonScript->isEnabled);
  EXPECT_FLOAT_EQ(gui().maskClipPanel->clipCenter.y, gui().clipBoxHeight);
  EXPECT_FLOAT_EQ(shade->fillAmount, 0);
  ASSERT_TRUE(click("MaskButton"));
  EXPECT_TRUE(P::boost);
  EXPECT_EQ(profile.getInt("PowerMaskCnt"), 1);
  EXPECT_EQ(gui().faceMaskCntLabel->text, "1");
}

// The bought items' keys show beside their buttons while a button is usable, until that item
// is first fired; while the run holds the items (the tutorial, a power-up) the buttons are
// greyed, not live-looking and ignored.
TEST_F(PagesTest, ItemKeysShowUntilFiredAndHeldButtonsAreGreyed) {
  boot();
  profile.setInt("PowerMaskCnt", 2);
  profile.setInt("SuperBikeCnt", 2);
  startRun();
  step();
  EXPECT_TRUE(on("MaskKeyHint"));
  EXPECT_TRUE(on("BykeKeyHint"));
  P::hidePowerButtons = true;  // as the tutorial holds them
  step();
  EXPECT_FALSE(gui().maskImageButtonScript->isEnabled);
  EXPECT_FALSE(gui().bykeImageButtonScript->isEnabled);
  EXPECT_FALSE(click("MaskButton"));
  EXPECT_FALSE(on("MaskKeyHint"));
  P::hidePowerButtons = false;
  step();
  EXPECT_TRUE(gui().maskImageButtonScript->isEnabled);
  ASSERT_TRUE(click("MaskButton"));
  P::boost = false;
  P::hidePowerButtons = false;
  step();
  EXPECT_FALSE(on("MaskKeyHint")) << "fired once: its key is known";
  EXPECT_FALSE(on("BykeKeyHint")) << "cooling down";
  ASSERT_TRUE(stepUntil([&] { return !gui().bikeClippingFlag; }, 2000));
  step();
  EXPECT_TRUE(on("BykeKeyHint"));
  EXPECT_FALSE(on("MaskKeyHint"));
}

TEST_F(PagesTest, PowerButtonTapsThatChangeNothing) {
  boot();
  profile.setInt("PowerMaskCnt", 1);
  profile.setInt("SuperBikeCnt", 1);
  UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);

  // While the player hides the power buttons (a power-up runs).
  P::hidePowerButtons = true;
  gui().guiButtonByke();
  gui().guiButtonMask();
  EXPECT_FALSE(P::bike);
  EXPECT_FALSE(P::boost);
  EXPECT_EQ(profile.getInt("SuperBikeCnt"), 1);
  EXPECT_EQ(profile.getInt("PowerMaskCnt"), 1);
  EXPECT_FALSE(gui().bikeClippingFlag || gui().maskClippingFlag);
  P::hidePowerButtons = false;

  // With none owned: only the greyed look, no write, no event.
  gui().bikeCnt = 0;
  engine::Log::clear();
  gui().guiButtonByke();
  EXPECT_FALSE(P::bike);
  EXPECT_EQ(profile.getInt("SuperBikeCnt"), 1);
  EXPECT_FALSE(on("BykeButton"));
  EXPECT_TRUE(on("BykeButtonDeselect"));
  EXPECT_FALSE(engine::Log::contains("BIKE_USE"));
  EXPECT_FALSE(gui().maskClippingFlag);

  // A refresh ends a running cooldown at once.
  gui().guiButtonMask();
  EXPECT_FALSE(gui().bikeClippingFlag);  // no bike owned: greyed, not cooling down
  gui().faceMaskCnt = 1;
  gui().maskClippingFlag = true;
  gui().callEveryFirstTime();
  EXPECT_FALSE(gui().maskClippingFlag);
  EXPECT_TRUE(gui().maskImageButtonScript->isEnabled);
}

TEST_F(PagesTest, PunchButtonRequestsAPunchAndFollowsTheGlider) {
  boot();
  UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);
  ASSERT_TRUE(click("PunchButton"));
  EXPECT_TRUE(P::touchAttack);
  gui().punchButtonOutOfScreen();
  EXPECT_FALSE(on("PunchButton"));
  gui().punchButtonInScreen();
  EXPECT_TRUE(on("PunchButton"));
  P::gliderActivated = true;
  gui().callEveryFirstTime();
  EXPECT_FALSE(on("PunchButton"));
}

TEST_F(PagesTest, WallClockStallPausesTheRun) {
  struct Case {
    const char* what;
    double gap;
    bool died, cameraSet, pauses;
  };
  const Case cases[] = {
      {"2.5 s stall", 2.5, false, true, true},
      {"half a second", 0.5, false, true, false},
      {"stall while dead", 2.5, true, true, false},
      {"stall before the camera has settled", 2.5, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);
    UI::twinPositionToCenterOFScreen(ui().hudTemplate);
    velmora::CameraScript::cameraSet = c.cameraSet;
    P::playerDied = c.died;
    GuiButtonManager::currentTimeForPause = wallMark();
    clock.advance(c.gap);
    gui().update();
    EXPECT_EQ(GuiButtonManager::pauseEnabled, c.pauses);
    EXPECT_EQ(UI::currentPage, c.pauses ? UI::PAGE_PAUSE_SCREEN : UI::PAGE_HUD);
    if (c.pauses) {
      EXPECT_EQ(engine::Time::timeScale(), 0);
      EXPECT_EQ(GameScript::gameSpeed, 0);
      EXPECT_EQ(engine::AudioListener::volume, 0);
      EXPECT_FALSE(on("guiButtonsTemplate"));
      EXPECT_FALSE(on("hudTemplate"));
    }
    TearDown();
  }
}

TEST_F(PagesTest, LosingFocusPausesTheRun) {
  struct Case {
    const char* what;
    bool focused, died, cameraSet, pauses;
  };
  const Case cases[] = {
      {"focus lost in a run", false, false, true, true},
      {"focus gained", true, false, true, false},
      {"focus lost while dead", false, true, true, false},
      {"focus lost during the start camera move", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);
    UI::twinPositionToCenterOFScreen(ui().hudTemplate);
    velmora::CameraScript::cameraSet = c.cameraSet;
    P::playerDied = c.died;
    eng->focusChanged(c.focused);
    EXPECT_EQ(GuiButtonManager::pauseEnabled, c.pauses);
    EXPECT_EQ(UI::currentPage == UI::PAGE_PAUSE_SCREEN, c.pauses);
    TearDown();
  }
}

TEST_F(PagesTest, PauseButtonsActOnlyWhilePaused) {
  boot();
  startRun();
  pauseRun();
  ASSERT_TRUE(click("ResumeButton"));
  // A second tap arriving after the pause was left, during the resume's count and after it, for
  // each of the pause page's buttons.
  for (bool counting : {true, false}) {
    SCOPED_TRACE(counting ? "during the count" : "after the count");
    if (!counting) {
      ASSERT_TRUE(stepUntil([] { return GuiButtonManager::resumeCountdown == 0; }, 600));
      EXPECT_FALSE(GuiButtonManager::pauseEnabled);
      EXPECT_EQ(engine::Time::timeScale(), 1);
      EXPECT_EQ(engine::AudioListener::volume, 1);
      EXPECT_EQ(GuiButtonManager::currentTimeForPause, wallMark());
    }
  for (const char* op : {"PauseButtonManager.resumeButtonClicked", "PauseButtonManager.restartButtonClicked",
                         "PauseButtonManager.quitButtonClicked"}) {
    SCOPED_TRACE(op);
    call(op);
    EXPECT_EQ(UI::currentPage, UI::PAGE_GUI_BUTTONS);
    EXPECT_EQ(UI::previousPage, UI::PAGE_HUD);
    EXPECT_FALSE(GameScript::resetEntireGame);
    EXPECT_FALSE(P::wasRestarted);
    EXPECT_EQ(pagesOn(), (std::set<std::string>{"guiButtonsTemplate", "hudTemplate"}));
  }
  }
}

// A resume shows 3, 2, 1 for a third of the count each, in frames of the fixed clock, with the
// run standing still and deaf to steering; then it moves. Pausing during the count (the pause
// button, the back key) goes back to the pause page.
TEST_F(PagesTest, ResumeCountsThreeTwoOneBeforeTheRunMoves) {
  boot();
  startRun();
  pauseRun();
  ASSERT_TRUE(click("ResumeButton"));
  const int frames = gui().resumeCountdownFrames;
  ASSERT_EQ(GuiButtonManager::resumeCountdown, frames);
  const double z = P::playerController->gameObject().position().z;
  const engine::UILabel& label = *obj("ResumeCountdownLabel")->get<engine::UILabel>();
  std::string seen;
  for (int i = 0; i < frames - 1; ++i) {
    if (seen.empty() || seen.back() != label.text[0]) seen += label.text;
    EXPECT_TRUE(on("ResumeCountdownLabel"));
    engine::Input::beginFrame();
    if (i == frames / 2) engine::Input::pressButton("Left");  // no lane change during the count
    eng->frame();
    clock.advance(1.0 / 60.0);
    ASSERT_TRUE(GuiButtonManager::pauseEnabled) << "frame " << i;
  }
  EXPECT_EQ(seen, "321");
  EXPECT_EQ(P::playerController->gameObject().position().z, z);
  EXPECT_EQ(P::lane, velmora::Lane::Center);
  step(2);
  EXPECT_FALSE(on("ResumeCountdownLabel"));
  EXPECT_FALSE(GuiButtonManager::pauseEnabled);
  step(5);
  EXPECT_GT(P::playerController->gameObject().position().z, z);

  for (const char* how : {"button", "back"}) {
    SCOPED_TRACE(how);
    pauseRun();
    ASSERT_TRUE(click("ResumeButton"));
    step(frames / 2);
    if (std::string(how) == "button") ASSERT_TRUE(click("PauseButton"));
    else backKey();
    EXPECT_EQ(UI::currentPage, UI::PAGE_PAUSE_SCREEN);
    EXPECT_EQ(GuiButtonManager::resumeCountdown, 0);
    EXPECT_TRUE(GuiButtonManager::pauseEnabled);
    backKey();  // the back key resumes from the pause page, counting again
    EXPECT_EQ(GuiButtonManager::resumeCountdown, frames);
    step(frames + 2);
    EXPECT_FALSE(GuiButtonManager::pauseEnabled);
  }
}

TEST_F(PagesTest, RestartAndQuitFromThePause) {
  boot();
  startRun();
  pauseRun();
  GameScript::isTutorialOn = true;
  ASSERT_TRUE(click("RestartButton"));
  EXPECT_TRUE(P::wasRestarted);
  EXPECT_TRUE(GameScript::resetEntireGame);
  EXPECT_FALSE(GameScript::isTutorialOn);
  EXPECT_FALSE(GuiButtonManager::pauseEnabled);
  EXPECT_EQ(engine::Time::timeScale(), 1);
  EXPECT_FALSE(on("mainMaenuTemplate"));  // the restarted run begins without the menu

  TearDown();
  boot();
  startRun();
  pauseRun();
  ASSERT_TRUE(click("PauseQuitButton"));
  EXPECT_FALSE(P::wasRestarted);
  EXPECT_TRUE(GameScript::resetEntireGame);
  EXPECT_FALSE(GuiButtonManager::pauseEnabled);
  EXPECT_EQ(engine::Time::timeScale(), 1);
  EXPECT_TRUE(on("mainMaenuTemplate"));
}

TEST_F(PagesTest, ResumeKeepsATutorialFreeze) {
  boot();
  startRun();
  // A tutorial stop: the run is frozen while the tutorial waits for a move.
  GuiButtonManager::pauseEnabled = true;
  GuiButtonManager::pausedDueToCollisionWithTutorial = true;
  engine::Time::setTimeScale(0);
  GameScript::gameSpeed = 0;
  pauseRun();  // accepted although the game already counts as paused
  ASSERT_TRUE(click("ResumeButton"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_GUI_BUTTONS);
  EXPECT_TRUE(GuiButtonManager::pausedDueToCollisionWithTutorial);
  EXPECT_EQ(engine::Time::timeScale(), 0);
  EXPECT_EQ(GameScript::gameSpeed, 0);
  step(5);
  EXPECT_EQ(GameScript::gameSpeed, 0);
}

TEST_F(PagesTest, PauseStopsTheTutorialHintEvenWhenRefused) {
  boot();
  velmora::TutorialScript& hint = *velmora::TutorialScript::tutorialScript;
  auto playing = [&] {
    hint.startPlaying = true;
    hint.gameObject().setLocalPosition(hint.tutorialPos);
  };
  auto stopped = [&] { return !hint.startPlaying && hint.gameObject().localPosition() == hint.outOfScreenPos; };
  UI::twinPositionToCenterOFScreen(ui().guiButtonsTemplate);
  velmora::CameraScript::cameraSet = false;  // refused: the start camera move has not ended
  playing();
  gui().pauseButtonClicked();
  EXPECT_FALSE(GuiButtonManager::pauseEnabled);
  EXPECT_TRUE(stopped());
  velmora::CameraScript::cameraSet = true;
  playing();
  gui().pauseButtonClicked();
  EXPECT_TRUE(GuiButtonManager::pauseEnabled);
  EXPECT_TRUE(stopped());
  playing();
  gui().pauseButtonClicked();  // refused: already paused
  EXPECT_TRUE(stopped());
}

TEST_F(PagesTest, QuitWithTheTutorialOnHidesItsArrows) {
  boot();
  startRun();
  pauseRun();
  velmora::BegningTutorialScript& overlay = *velmora::BegningTutorialScript::begningTutorial;
  overlay.gameObject().setActive(true);
  overlay.rightArrowPack->setActive(true);
  overlay.label->setActive(true);
  overlay.deActivateAllBool = true;  // hidden once already: only the quit's reset lets it hide again
  GameScript::isTutorialOn = true;
  ASSERT_TRUE(click("PauseQuitButton"));
  EXPECT_TRUE(overlay.deActivateAllBool);
  EXPECT_FALSE(overlay.rightArrowPack->activeSelf());
  EXPECT_FALSE(overlay.label->activeSelf());
}

TEST_F(PagesTest, TutorialToggleOnTheMenu) {
  boot();
  GameScript::callReplacePathsForTutorial = false;
  ASSERT_EQ(GameScript::isTutorialOn, true);  // a fresh profile starts with the tutorial
  EXPECT_FALSE(on("TutOffButton"));
  ASSERT_TRUE(click("TutOnButton"));
  EXPECT_FALSE(GameScript::isTutorialOn);
  EXPECT_TRUE(GameScript::callReplacePathsForTutorial);
  EXPECT_TRUE(on("TutOffButton"));
  EXPECT_FALSE(on("TutOnButton"));
  GameScript::callReplacePathsForTutorial = false;
  ASSERT_TRUE(click("TutOffButton"));
  EXPECT_TRUE(GameScript::isTutorialOn);
  EXPECT_TRUE(GameScript::callReplacePathsForTutorial);
  EXPECT_EQ(profile.getInt("Tutorial"), 1);  // the toggle is not stored
}

TEST_F(PagesTest, MenuBoardShowsTheBestScore) {
  profile.setInt("SetPlayerProfile", 1);
  profile.setInt("HighScore", 38100);
  boot();
  step();
  EXPECT_EQ(velmora::MainMenuButtonsManager::mainMennuButtonMangerObject->scoreLabel->text, "38100");
}

TEST_F(PagesTest, DisclaimerUntilAcceptedThenStraightOn) {
  boot(0);
  EXPECT_TRUE(on("DisclaimerPanel"));
  EXPECT_FALSE(on("SplashPanel"));
  step(200);
  EXPECT_EQ(eng->level(), 0);  // waits for the player
  ASSERT_TRUE(click("DisclaimerOkButton"));
  EXPECT_TRUE(engine::Log::contains("clicked"));
  EXPECT_EQ(profile.getInt("disclaimerseen"), 111);
  step();
  EXPECT_EQ(eng->level(), 1);

  TearDown();
  profile.setInt("disclaimerseen", 111);
  boot(0);
  EXPECT_FALSE(on("DisclaimerPanel"));
  EXPECT_TRUE(on("SplashPanel"));
  step();
  EXPECT_EQ(eng->level(), 1);
}

// ---- The program from outside ---------------------------------------------------------------

TEST(PagesSession, MenuRunPauseResumeCrash) {
  // Menu -> run (the camera settles and the in-run pages come up; the script raises the
  // chaser's look-back signal), pause with the button,
  // resume with the back key, pause with the back key, resume with the button, then the
  // runner takes a truck head on.
  const std::string script = "at 5 click DisclaimerOkButton\n"
                             "at 20 set GameScript.isTutorialOn false\n"
                             "at 30 click PlayButton\n"
                             "at 32 set PlayerController.playerLookBack true\n"
                             "at 260 click PauseButton\n"
                             "at 300 back\n"
                             "at 340 back\n"
                             "at 380 click ResumeButton\n"
                             "at 520 set PlayerController.fallFront true\n";
  const testing_support::Session session = testing_support::runSession(
      "pages", script, 620, "UIManagerScript.currentPage,GuiButtonManager.pauseEnabled,PlayerController.playerDied");
  ASSERT_EQ(session.status, 0) << session.out.substr(0, 3000);
  const std::string& out = session.out;
  auto at = [&out](int frame) {
    const std::string key = "{\"frame\":" + std::to_string(frame) + ",";
    size_t b = out.find(key);
    return b == std::string::npos ? std::string() : out.substr(b, out.find('\n', b) - b);
  };
  EXPECT_NE(at(31).find("\"UIManagerScript.currentPage\":-1"), std::string::npos) << at(31);
  EXPECT_NE(at(259).find("\"UIManagerScript.currentPage\":3"), std::string::npos) << at(259);
  EXPECT_NE(at(260).find("\"UIManagerScript.currentPage\":6,\"GuiButtonManager.pauseEnabled\":true"),
            std::string::npos)
      << at(260);
  // Resumed: the in-run pages are up and the run stands for the count before it moves.
  EXPECT_NE(at(300).find("\"UIManagerScript.currentPage\":2,\"GuiButtonManager.pauseEnabled\":true"),
            std::string::npos)
      << at(300);
  EXPECT_NE(at(340).find("\"UIManagerScript.currentPage\":6,\"GuiButtonManager.pauseEnabled\":true"),
            std::string::npos)
      << at(340);
  EXPECT_NE(at(380).find("\"UIManagerScript.currentPage\":2,\"GuiButtonManager.pauseEnabled\":true"),
            std::string::npos)
      << at(380);
  EXPECT_NE(at(490).find("\"UIManagerScript.currentPage\":2,\"GuiButtonManager.pauseEnabled\":false"),
            std::string::npos)
      << at(490);
  EXPECT_NE(at(620).find("\"PlayerController.playerDied\":true"), std::string::npos) << at(520);

  for (const char* line : {"clicked", "page = 2 name:guiButtonsTemplate", "page = 3 name:hudTemplate", "Page Ingame",
                           "page = 6 name:pauseTemplate"})
    EXPECT_NE(session.log.find(line), std::string::npos) << line;
}

}  // namespace
