#pragma once
// The game level booted onto its main menu, with the ways a test takes it from there: into a
// run whose in-run pages are up, and from a run into the save-me page by a crash.
#include <string>

#include "engine/UI.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "GameFixture.h"
#include "track/GameScript.h"

namespace testing_support {

class RunFixture : public GameFixture {
 protected:
  using P = velmora::PlayerController;
  using UI = velmora::UIManagerScript;

  void SetUp() override {
    boot();
    step();
  }
  std::string text(const std::string& name) { return obj(name)->get<engine::UILabel>()->text; }
  // From the main menu into a run whose in-run pages are up. In the game the chaser raises
  // playerLookBack when it has come close; here the test raises it.
  void startRun() {
    velmora::GameScript::isTutorialOn = false;  // no tutorial stops on the road
    ASSERT_TRUE(click("PlayButton"));
    step();
    P::playerLookBack = true;
    ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_HUD && velmora::CameraScript::cameraSet; }, 1200))
        << "the run's pages never came up";
    step();
  }
  // From a run, a crash with `urns` in the profile: the death sequence up to the save-me page.
  void crashIntoSaveMe(int urns) {
    profile.setInt("UrnCnt", urns);
    velmora::GameScript::gameSpeed = 0;
    P::vehicleHit = true;
    ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_SAVE_ME; }, 600)) << "no save-me page after the crash";
  }
  // A run of two seconds with 7 coins collected, then the crash; the save-me page settled.
  void runIntoSaveMe(int urns) {
    startRun();
    step(120);
    velmora::GameScript::currentCoinsCollected = 7;
    crashIntoSaveMe(urns);
    step(10);
  }
};

}  // namespace testing_support
