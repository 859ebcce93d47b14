// The first-run tutorial on the real game level: its five stops answered by swipe and by key,
// a wrong move and a move between the stops, a crash in a tutorial run, and leaving a run
// from the pause page with a hint on screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "objects/AnimTriggers.h"
#include "objects/BegningTutorialScript.h"
#include "platform/Profile.h"
#include "runner/PlayerController.h"
#include "runner/UserInput.h"
#include "screens/GuiButtonManager.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"

namespace {

using velmora::AnimTriggers;
using velmora::BegningTutorialScript;
using velmora::CharacterState;
using velmora::GameScript;
using velmora::GuiButtonManager;
using velmora::Lane;
using P = velmora::PlayerController;

enum class Via { Swipe, Key };

// One stop of the tutorial piece: the move it asks for, by swipe and by key, its hint, a wrong
// move, and what the character shows while it makes the move.
struct Stop {
  const char* collider;
  engine::Vec2 swipe;
  const char* key;  // a virtual button, or "Punch" for the punch key (it presses the punch button)
  engine::GameObject* BegningTutorialScript::*hint;
  const char* message;
  engine::Vec2 wrongSwipe;
  std::function<bool()> making;
};

bool jumping() { return P::state == CharacterState::Jump || P::state == CharacterState::JumpRotate; }

const Stop kStops[] = {
    {AnimTriggers::TUT_RIGHT, {120, 0}, "Right", &BegningTutorialScript::rightArrowPack, "Swipe Right !!", {-120, 0},
     [] { return P::changeLaneToRight; }},
    {AnimTriggers::TUT_LEFT, {-120, 0}, "Left", &BegningTutorialScript::leftArrowPack, "Swipe Left !!", {0, 120},
     [] { return P::changeLaneToLeft; }},
    {AnimTriggers::TUT_JUMP, {0, 120}, "Jump", &BegningTutorialScript::upArrowPack, "Swipe Up !!", {0, -120}, jumping},
    {AnimTriggers::TUT_ROLL, {0, -120}, "Down", &BegningTutorialScript::downArrowPack, "Swipe Down !!", {120, 0},
     [] { return P::state == CharacterState::Roll; }},
    {AnimTriggers::TUT_PUNCH, {0, 0}, "Punch", &BegningTutorialScript::handArrowPack, "", {0, 120},
     [] { return P::state == CharacterState::Punch; }},
};

class TutorialTest : public testing_support::GameFixture {
 protected:
  BegningTutorialScript& overlay() { return *BegningTutorialScript::begningTutorial; }
  static bool frozen() { return GuiButtonManager::pausedDueToCollisionWithTutorial; }
  bool hintShown(const Stop& s) {
    engine::GameObject* h = overlay().*s.hint;
    return h && h->activeInHierarchy() && overlay().label->activeInHierarchy() &&
           overlay().tutorialMessage->text == s.message;
  }
  // From the main menu of a fresh profile into the run.
  void play() {
    step(3);
    ASSERT_TRUE(click("PlayButton"));
  }
  void untilStop() { ASSERT_TRUE(stepUntil(frozen, 1500)) << "no tutorial stop came"; }
  void swipe(engine::Vec2 d) {
    const engine::Vec2 mid(270, 480);
    engine::Input::beginFrame();
    engine::Input::setTouches({engine::Touch{0, mid, engine::TouchPhase::Began}});
    eng->frame();
    clock.advance(1.0 / 60.0);
    engine::Input::beginFrame();
    engine::Input::setTouches({engine::Touch{0, mid + d, engine::TouchPhase::Moved}});
    eng->frame();
    clock.advance(1.0 / 60.0);
    engine::Input::beginFrame();
    engine::Input::setTouches({engine::Touch{0, mid + d, engine::TouchPhase::Ended}});
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
  // One frame with the key down, as the window delivers it; the punch key presses the button.
  void key(const std::string& k) {
    engine::Input::beginFrame();
    if (k == "Punch") click("PunchButton");
    else engine::Input::pressButton(k);
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
  void make(const Stop& s, Via via) {
    if (via == Via::Key) key(s.key);
    else if (std::string(s.key) == "Punch") key("Punch");  // the punch has no swipe: its button is tapped
    else swipe(s.swipe);
  }
  // The character's moves are visible in its lane, its lane change and its state.
  struct Pose {
    Lane lane;
    bool left, right;
    CharacterState state;
    bool operator==(const Pose&) const = default;
  };
  static Pose pose() { return {P::lane, P::changeLaneToLeft, P::changeLaneToRight, P::state}; }

  // Every stop in order, answered via one input: first a wrong move (the run stays frozen with
  // the hint up), then the right move (the run goes on and the character makes it), then,
  // while the run moves to the next stop, that stop's move, which the character ignores.
  void walkTheTutorial(Via via) {
    boot();
    play();
    for (size_t i = 0; i < std::size(kStops); ++i) {
      const Stop& s = kStops[i];
      SCOPED_TRACE(s.collider);
      untilStop();
      step(2);
      ASSERT_EQ(AnimTriggers::currenTutorialState, s.collider);
      EXPECT_TRUE(GuiButtonManager::pauseEnabled) << "the due stop counts as a pause";
      EXPECT_TRUE(hintShown(s));

      const Pose before = pose();
      swipe(s.wrongSwipe);
      step(5);
      EXPECT_TRUE(frozen()) << "a wrong move leaves the run frozen";
      EXPECT_EQ(GameScript::gameSpeed, 0);
      EXPECT_EQ(AnimTriggers::currenTutorialState, s.collider);
      EXPECT_EQ(pose(), before);
      EXPECT_TRUE(hintShown(s)) << "and the hint on screen";

      make(s, via);
      step(2);
      EXPECT_FALSE(frozen());
      EXPECT_GT(GameScript::gameSpeed, 1) << "the run is back at its speed";
      EXPECT_TRUE(s.making()) << "the character makes the move that released the stop";
      EXPECT_FALSE((overlay().*s.hint)->activeInHierarchy()) << "the hint goes once the run moves";

      if (i + 1 == std::size(kStops)) break;
      // The next stop's move, made between the stops (with the lane change over, in the air,
      // in the roll), is dropped by the gate.
      step(10);
      ASSERT_FALSE(frozen());
      const Stop& next = kStops[i + 1];
      make(next, via);
      step();
      EXPECT_FALSE(next.making()) << "a move between the stops has no effect: " << next.collider;
      EXPECT_FALSE(P::touchJump || P::touchSlide || P::touchLeft || P::touchRight || P::touchAttack);
    }
    EXPECT_TRUE(AnimTriggers::tutorialComplete);
    EXPECT_EQ(AnimTriggers::currenTutorialState, AnimTriggers::TUT_RIGHT);
    // Once the tutorial piece is behind the character, the tutorial is off, in the profile too,
    // and the player steers freely.
    ASSERT_TRUE(stepUntil([] { return !GameScript::isTutorialOn; }, 1500));
    EXPECT_EQ(platform::Profile::GetInt("Tutorial"), 0);
    EXPECT_FALSE(frozen());
    ASSERT_TRUE(stepUntil([] { return P::state == CharacterState::Run && !P::changingLane; }, 200));
    const Lane lane = P::lane;
    if (via == Via::Key) key(lane == Lane::Left ? "Right" : "Left");
    else swipe(lane == Lane::Left ? engine::Vec2(120, 0) : engine::Vec2(-120, 0));
    step();
    EXPECT_TRUE(P::changingLane) << "after the tutorial the same input steers";
  }
};

TEST_F(TutorialTest, EveryStopAnsweredBySwipe) { walkTheTutorial(Via::Swipe); }

TEST_F(TutorialTest, EveryStopAnsweredByKey) { walkTheTutorial(Via::Key); }

// After a crash in a tutorial run nothing answers a stop: the step stays due and the run
// stays stopped under the fallen character.
TEST_F(TutorialTest, ACrashedCharacterAnswersNoStop) {
  boot();
  play();
  ASSERT_TRUE(stepUntil([] { return !AnimTriggers::currenTutorialState.empty() && P::playerZ > 600; }, 1500));
  GameScript::gameSpeed = 0;  // as a contact reaction stops the run
  P::fallBack = true;
  ASSERT_TRUE(stepUntil([] { return P::playerDied; }, 60));
  for (int via = 0; via < 3; ++via) {
    if (via == 0) swipe({120, 0});
    else if (via == 1) key("Right");
    else key("Punch");
    step(3);
    EXPECT_EQ(AnimTriggers::currenTutorialState, AnimTriggers::TUT_RIGHT);
    EXPECT_EQ(GameScript::gameSpeed, 0);
    EXPECT_EQ(P::lane, Lane::Center);
  }
}

// Leaving a run at a stop from the pause page hides the hint. Quitting keeps the tutorial on,
// and the next run shows the hint again at the same stop, also after the menu's switch went
// off and on; restarting turns the tutorial off for the new run.
TEST_F(TutorialTest, LeavingARunAtAStopHidesTheHint) {
  for (const char* leave : {"PauseQuitButton", "RestartButton"}) {
    SCOPED_TRACE(leave);
    boot();
    play();
    untilStop();
    step(2);
    ASSERT_TRUE(hintShown(kStops[0]));
    ASSERT_TRUE(click("PauseButton"));
    step();
    EXPECT_TRUE(hintShown(kStops[0])) << "the pause leaves the hint where it is";
    ASSERT_TRUE(click(leave));
    step(2);
    EXPECT_FALSE(overlay().rightArrowPack->activeInHierarchy());
    EXPECT_FALSE(overlay().label->activeInHierarchy());
    EXPECT_FALSE(frozen());
    if (std::string(leave) == "RestartButton") {
      EXPECT_FALSE(GameScript::isTutorialOn);
      ASSERT_TRUE(stepUntil([] { return P::playerZ > 1500; }, 1500));
      EXPECT_FALSE(frozen()) << "no tutorial stop in the restarted run";
      continue;
    }
    EXPECT_TRUE(GameScript::isTutorialOn);
    step(30);
    ASSERT_TRUE(click("TutOnButton"));  // off ...
    step(2);
    ASSERT_TRUE(click("TutOffButton"));  // ... and on again
    step(2);
    play();
    untilStop();
    step(2);
    EXPECT_EQ(AnimTriggers::currenTutorialState, AnimTriggers::TUT_RIGHT);
    EXPECT_TRUE(hintShown(kStops[0])) << "the first stop of the next run shows its hint again";
  }
}

}  // namespace
