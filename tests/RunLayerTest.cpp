// Layers of the run (the screen flash, the tutorial's messages) and the in-run pages belong to
// the run: a pause page is never drawn under them, they pause with the run and come back with
// it, and a crash that came with a pause keeps the HUD off its cut-scene.
#include <gtest/gtest.h>

#include "engine/UI.h"
#include "presentation/CrashEffectScript.h"
#include "screens/GuiButtonManager.h"
#include "support/RunFixture.h"

using velmora::GuiButtonManager;

namespace {

class RunLayerTest : public testing_support::RunFixture {
 protected:
  engine::UISprite& flash() { return *obj("CrashFlash")->get<engine::UISprite>(); }
  void resumeAndCount() {
    ASSERT_TRUE(click("ResumeButton"));
    ASSERT_TRUE(stepUntil([] { return GuiButtonManager::resumeCountdown == 0; }, 600));
  }
};

TEST_F(RunLayerTest, AFlashPausesWithTheRunAndIsNotDrawnOverThePausePage) {
  startRun();
  velmora::CrashEffectScript::playCrash();
  step(3);
  const float alpha = flash().color.a;
  ASSERT_GT(alpha, 0.5f);
  ASSERT_TRUE(click("PauseButton"));
  step(30);
  EXPECT_FALSE(flash().enabled) << "drawn over the pause page";
  // Not a cover over the pause page's buttons either.
  EXPECT_TRUE(click("ResumeButton"));
  EXPECT_FALSE(flash().enabled) << "drawn during the count";
  ASSERT_TRUE(stepUntil([] { return GuiButtonManager::resumeCountdown == 0; }, 600));
  step();
  EXPECT_TRUE(flash().enabled);
  EXPECT_LT(flash().color.a, alpha);  // and goes on fading from where it stopped
  EXPECT_GT(flash().color.a, 0.0f);
}

TEST_F(RunLayerTest, TheTutorialsMessageIsNotDrawnOverThePausePage) {
  engine::GameObject* tutorial = obj("BegningTutorial");
  ASSERT_TRUE(tutorial);
  startRun();
  tutorial->setActive(true);
  obj("TutorialMessagePanel")->setActive(true);
  step();
  auto& message = *obj("TutorialMessage")->get<engine::UILabel>();
  EXPECT_TRUE(message.enabled);
  ASSERT_TRUE(click("PauseButton"));
  step();
  EXPECT_FALSE(message.enabled);
  resumeAndCount();
  step();
  EXPECT_TRUE(message.enabled);
}

TEST_F(RunLayerTest, ACrashThatCameWithAPauseKeepsTheHudOffItsCutScene) {
  startRun();
  P::fallFront = true;
  ASSERT_TRUE(click("PauseButton"));
  step(10);
  ASSERT_TRUE(P::playerDied);
  ASSERT_TRUE(click("ResumeButton"));
  EXPECT_FALSE(on("hudTemplate"));
  EXPECT_FALSE(on("guiButtonsTemplate"));
  EXPECT_FALSE(on("pauseTemplate"));
  EXPECT_EQ(GuiButtonManager::resumeCountdown, 0);
  step(200);
  EXPECT_FALSE(on("hudTemplate"));
  EXPECT_FALSE(on("guiButtonsTemplate"));
}

}  // namespace
