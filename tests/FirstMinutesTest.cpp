// What a new player meets in the first runs: the save-me page's skip and its greyed urn button,
// the results page's play-again, the tutorial toggle after a completed tutorial, the HUD's
// running score and power-up bar, and the windowed game's fresh seeds.
#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/UI.h"
#include "engine/UITextField.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "profile/SaveMeScreenManager.h"
#include "runner/PlayerController.h"
#include "screens/HudManager.h"
#include "screens/MainMenuButtonsManager.h"
#include "screens/UIManagerScript.h"
#include "services/PostURL.h"
#include "support/RunFixture.h"
#include "track/GameScript.h"

using velmora::GameScript;
using velmora::HudManager;
using velmora::MainMenuButtonsManager;
using velmora::MissionsPack;
using velmora::SaveMeScreenManager;
using P = velmora::PlayerController;
using UI = velmora::UIManagerScript;

namespace {

class FirstMinutesTest : public testing_support::RunFixture {
 protected:
  engine::UIButton& button(const std::string& name) { return *obj(name)->get<engine::UIButton>(); }
};

TEST_F(FirstMinutesTest, TheUrnButtonIsGreyedWithNoUrnAndUsableWithOne) {
  runIntoSaveMe(0);
  EXPECT_FALSE(button("SaveMeUrnButton").isEnabled);
  EXPECT_EQ(text("SaveMeUrnCount"), "0");
  EXPECT_TRUE(on("SaveMeSkipButton"));
  ASSERT_TRUE(click("SaveMeSkipButton"));
  ASSERT_EQ(UI::currentPage, UI::PAGE_RESULT);

  // The next crash with an urn bought in between: the button is live again.
  ASSERT_TRUE(click("ResultMenuButton"));
  ASSERT_TRUE(stepUntil([] { return P::state == velmora::CharacterState::StartCutscene; }, 120));
  step(5);
  runIntoSaveMe(1);
  EXPECT_TRUE(button("SaveMeUrnButton").isEnabled);
  EXPECT_EQ(text("SaveMeUrnCount"), "1");
}

// The skip ends the window at once, as running out does: results computed and banked once,
// the missions judged; the back key does the same; later presses change nothing.
TEST_F(FirstMinutesTest, SkipEndsTheWindowAsRunningOutDoes) {
  for (const bool byBackKey : {false, true}) {
    SCOPED_TRACE(byBackKey ? "back key" : "skip button");
    const int coinsBefore = profile.getInt("Coins");
    runIntoSaveMe(0);
    MissionsPack::chkMissions = false;
    const int lives = profile.getInt("LifeLostCnt");
    if (byBackKey) {
      backKey();
    } else {
      ASSERT_TRUE(click("SaveMeSkipButton"));
    }
    EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
    EXPECT_FALSE(on("saveMeScreenTemplate"));
    EXPECT_FALSE(SaveMeScreenManager::startTimerFlag);
    EXPECT_TRUE(MissionsPack::chkMissions);
    EXPECT_EQ(profile.getInt("Coins"), coinsBefore + 7);
    EXPECT_EQ(profile.getInt("LifeLostCnt"), lives + 1);
    EXPECT_FALSE(P::revive);
    // A second skip (a late tap, a script) neither banks again nor leaves the results.
    SaveMeScreenManager::saveMeScreenManager->skipButtonClicked();
    step(400);
    EXPECT_EQ(profile.getInt("Coins"), coinsBefore + 7);
    EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
    ASSERT_TRUE(click("ResultMenuButton"));
    ASSERT_TRUE(stepUntil([] { return P::state == velmora::CharacterState::StartCutscene; }, 120));
    step(5);
  }
}

TEST_F(FirstMinutesTest, PlayAgainGoesThroughTheMenuIntoANewRun) {
  runIntoSaveMe(0);
  ASSERT_TRUE(click("SaveMeSkipButton"));
  const int coins = profile.getInt("Coins");
  ASSERT_TRUE(click("ResultPlayAgainButton"));
  // As the menu button: the results page goes, the main menu comes, the game resets.
  EXPECT_FALSE(on("resultScreenTemplate"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_TRUE(GameScript::resetEntireGame);
  // Then play, once the reset went through: a fresh run from z = 0.
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_NONE; }, 120));
  EXPECT_FALSE(MainMenuButtonsManager::playWhenReady);
  EXPECT_TRUE(GameScript::gameStarted);
  EXPECT_FALSE(on("mainMaenuTemplate"));
  P::playerLookBack = true;
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_HUD; }, 1200));
  EXPECT_EQ(GameScript::currentCoinsCollected, 0);
  EXPECT_LT(P::playerZ, 1500);
  EXPECT_EQ(profile.getInt("Coins"), coins) << "the finished run was banked once";
}

TEST_F(FirstMinutesTest, PlayAgainWaitsWhileTheFormIsOpen) {
  runIntoSaveMe(0);
  ASSERT_TRUE(click("SaveMeSkipButton"));
  ASSERT_TRUE(click("ResultSubmitButton"));
  EXPECT_FALSE(click("ResultPlayAgainButton"));  // greyed with the page's other buttons
  velmora::PostURL::postURL->playAgainButtonClicked();
  step(30);
  EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
  EXPECT_FALSE(MainMenuButtonsManager::playWhenReady);
  // Escape in the field is the form's cancel; the page's buttons come back.
  velmora::PostURL::postURL->EmailLabel->key(engine::UITextField::Key::Escape);
  EXPECT_FALSE(velmora::PostURL::postURL->submitting);
  EXPECT_FALSE(on("RegistrationForm"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
  EXPECT_TRUE(click("ResultPlayAgainButton"));
}

// The tutorial is completed during a run (it switches itself off); back on the menu exactly one
// look of the toggle shows, and it matches the state.
TEST_F(FirstMinutesTest, TheTutorialToggleShowsOneLookAfterACompletedTutorial) {
  for (const bool onAtMenu : {false, true}) {
    SCOPED_TRACE(onAtMenu ? "tutorial on" : "tutorial off");
    startRun();
    GameScript::isTutorialOn = onAtMenu;
    ASSERT_TRUE(click("PauseButton"));
    ASSERT_TRUE(click("PauseQuitButton"));
    ASSERT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
    EXPECT_NE(on("TutOnButton"), on("TutOffButton"));
    EXPECT_EQ(on("TutOnButton"), GameScript::isTutorialOn);
    step(5);
  }
}

TEST_F(FirstMinutesTest, HudShowsTheRunningScoreAndThePowerUpLeft) {
  startRun();
  step(60);
  ASSERT_GT(GameScript::currentRunningScore, 0);
  EXPECT_EQ(text("RunningScoreLabel"), std::to_string(GameScript::currentRunningScore));
  EXPECT_FALSE(on("PowerUpBar"));

  P::magnetActivated = true;
  P::positionWhenMagnetActivated = P::playerZ;
  step();
  ASSERT_TRUE(on("PowerUpBar"));
  auto* bar = obj("PowerUpBar")->get<engine::UISprite>();
  EXPECT_GT(bar->fillAmount, 0.95f);
  // A quarter of the magnet's length run: three quarters left.
  P::positionWhenMagnetActivated = P::playerZ - 0.25 * P::magnetDistance;
  step();
  EXPECT_NEAR(bar->fillAmount, 0.75f, 0.02f);
  // The bike outranks the magnet while both run.
  P::bikeActivated = true;
  P::bikeDistance = 1000;
  P::positionWhenBikeActivated = P::playerZ - 900;
  step();
  EXPECT_NEAR(HudManager::powerUpLeft(), 0.1f, 0.02f);
  P::bikeActivated = P::magnetActivated = false;
  step();
  EXPECT_FALSE(on("PowerUpBar"));
}

// The simulator and tests keep their seed; the window asks for fresh ones, at boot and at each
// run, and logs each so that --seed replays it.
TEST_F(FirstMinutesTest, FreshSeedsOnlyWhenAskedFor) {
  const uint64_t fixed = eng->seed();
  EXPECT_EQ(fixed, 1u);
  engine::Engine::reseedForRun();
  EXPECT_EQ(eng->seed(), fixed);

  eng->setFreshSeeds(true);
  engine::Log::clear();
  engine::Engine::reseedForRun();
  const uint64_t first = eng->seed();
  engine::Engine::reseedForRun();
  EXPECT_NE(eng->seed(), first);
  EXPECT_TRUE(engine::Log::contains("seed " + std::to_string(first)));
  // Each run start draws one.
  engine::Log::clear();
  startRun();
  EXPECT_TRUE(engine::Log::contains("seed "));
}

// Without the "debug_labels" setting no diagnostic text is ever on screen: not on the menu,
// in a run, on the save-me and results pages, nor after going round again.
TEST_F(FirstMinutesTest, NoDiagnosticLabelWithoutTheSetting) {
  auto diagnosticShown = [&]() -> std::string {
    for (engine::UILabel* l : eng->scene().findAll<engine::UILabel>()) {
      const std::string& name = l->gameObject().name();
      if (l->gameObject().activeInHierarchy() && (name.rfind("TrackLabel", 0) == 0 || l->text.rfind("FPS", 0) == 0 ||
                                                  l->text.rfind("currentLevel", 0) == 0))
        return name + " \"" + l->text + "\"";
    }
    return "";
  };
  EXPECT_EQ(diagnosticShown(), "");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    runIntoSaveMe(0);
    EXPECT_EQ(diagnosticShown(), "");
    ASSERT_TRUE(click("SaveMeSkipButton"));
    step(30);
    EXPECT_EQ(diagnosticShown(), "");
    ASSERT_TRUE(click("ResultMenuButton"));
    step(30);
    EXPECT_EQ(diagnosticShown(), "");
  }
}

}  // namespace
