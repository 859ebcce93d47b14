// The run camera on the real game level: the countdown orbit and its labels, the final blend,
// the request order, following and the hand-over of the music source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/UI.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"

using velmora::CameraScript;
using velmora::CharacterState;
using velmora::GameScript;
using velmora::Lane;
using P = velmora::PlayerController;

namespace {

// The camera, its label and the music source are reached through statics of CameraScript, so
// boot() has to load the level before cam(), camObj() or heading() is used.
class CameraScriptTest : public testing_support::GameFixture {
 protected:
  CameraScript& cam() { return *CameraScript::cameraScriptObject; }
  engine::GameObject& camObj() { return cam().gameObject(); }
  std::string label() { return CameraScript::readySetGoTextLabel->text; }
  double heading() { return engine::eulerAnglesDegrees(camObj().rotation()).y; }

  // The first step lets the scripts see startGame before playerLookBack is raised, so the wait for
  // playerRun does not depend on how long the chaser takes to run up. A timeout fails the test,
  // but the ASSERT returns from this helper alone and the calling test goes on.
  void startRunning() {
    GameScript::isTutorialOn = false;
    P::startGame = true;
    step();
    P::playerLookBack = true;  // the chaser's signal, raised by hand here
    ASSERT_TRUE(stepUntil([] { return P::playerRun; }, 120));
  }
  // Placed relative to the character's current z, so the pose means the same however far the run
  // has gone since the last case.
  void pose(double x, double y, double h) {
    camObj().setPosition(engine::Vec3(x, y, P::playerZ + 25));
    camObj().setRotation(engine::eulerDegrees(10, h, 0));
  }
};

TEST_F(CameraScriptTest, CountdownOrbitsBehindTheCharacterShowingTheLabelsInOrder) {
  boot();
  ASSERT_NE(CameraScript::readySetGoTextLabel, nullptr);
  const engine::Vec3 rest = camObj().position();
  startRunning();
  // Seeded with the label before the countdown, which keeps back() valid on the first frame and
  // explains the leading "" in the expected list. After that a label is added when it changes, not
  // once a frame.
  std::vector<std::string> shown{label()};
  ASSERT_TRUE(stepUntil(
      [&] {
        if (label() != shown.back()) shown.push_back(label());
        return CameraScript::cameraSet;
      },
      600));
  EXPECT_EQ(shown, (std::vector<std::string>{"", "Ready", "Steady", "Po!!!", ""}));
  EXPECT_GE(heading(), 357.0);
  EXPECT_NEAR(camObj().position().x, 0, 1e-4);
  EXPECT_NEAR(camObj().position().y, cam().cameraY, 1e-4);
  EXPECT_LT(camObj().position().z, P::playerZ) << "behind the character";
  EXPECT_EQ(CameraScript::startCameraPostion, rest);
}

TEST_F(CameraScriptTest, OrbitLabelFollowsTheHeading) {
  struct Case {
    double heading;
    const char* label;
  } const cases[] = {{200, ""}, {240, ""}, {241, "Ready"}, {300, "Ready"}, {301, "Steady"}, {350, "Steady"}};
  boot();
  startRunning();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    pose(0, 30, c.heading);
    // Cleared because neighbouring cases share a label: without this, "Ready" from heading 241
    // would still be there to satisfy the case at 300.
    CameraScript::readySetGoTextLabel->text = "";
    step();
    EXPECT_EQ(label(), c.label);
    // At height 30 but below heading 357 the final blend does not begin, so the turn goes on at
    // rotateSpeed a frame.
    EXPECT_NEAR(heading(), c.heading + CameraScript::rotateSpeed, 1e-6) << "still orbiting";
  }
}

TEST_F(CameraScriptTest, FinalPhaseNeedsBothTheHeightAndTheHeading) {
  struct Case {
    // Each limit is tried from both sides while the other condition holds: 23 passes and 22.9
    // fails on height, 357.01 passes and 356.9 fails on heading.
    double y, heading;
    bool final;
  } const cases[] = {{23, 357.01, true}, {40, 358, true}, {23, 356.9, false}, {22.9, 358, false}};
  boot();
  startRunning();
  ASSERT_EQ(CameraScript::rotateSpeed, 2.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << " " << c.heading);
    pose(5, c.y, c.heading);
    step();
    if (c.final) {
      EXPECT_EQ(label(), "Po!!!");
      // One frame of the blend brings x from 5 to 3.5 while the heading stays put: the orbit has
      // stopped turning.
      EXPECT_NEAR(camObj().position().x, 3.5, 1e-9);
      EXPECT_NEAR(heading(), c.heading, 1e-6);
    } else {
      EXPECT_EQ(label(), "Steady");
      EXPECT_GT(camObj().position().y, c.y - 1e-9);
    }
    EXPECT_FALSE(CameraScript::cameraSet);
  }
}

TEST_F(CameraScriptTest, DirectSetWinsOverRestartAndRestartFollowsNextFrame) {
  boot();
  startRunning();
  ASSERT_TRUE(stepUntil([] { return CameraScript::cameraSet; }, 600));
  // With both flags up, the first frame serves directSet and leaves restartCamera pending. The
  // second serves the restart, which also clears cameraSet and returns the camera to its recorded
  // start position.
  CameraScript::directSet = true;
  CameraScript::restartCamera = true;
  step();
  EXPECT_FALSE(CameraScript::directSet);
  EXPECT_TRUE(CameraScript::restartCamera);
  EXPECT_EQ(camObj().position(), engine::Vec3(0, cam().cameraY, P::playerZ + cam().cameraZ));
  step();
  EXPECT_FALSE(CameraScript::restartCamera);
  EXPECT_FALSE(CameraScript::cameraSet);
  EXPECT_EQ(camObj().position(), CameraScript::startCameraPostion);
}

TEST_F(CameraScriptTest, SidewaysMoveStepsTowardTheLaneAndSnapsWhenPast) {
  // At speedFactor 1.5 the step is 2.25: 0 becomes -2.25, while -14 would reach -16.25 and is held
  // at the camera's left limit of -13. Moving right from 5 is already past the centre, so x
  // becomes 0 at once.
  struct Case {
    Lane lane;
    double camX;
    bool left;
    double x;
  } const cases[] = {
      {Lane::Left, 0, true, -2.25}, {Lane::Left, -14, true, -13}, {Lane::Right, 12, false, 13},
      {Lane::Center, 5, false, 0},
  };
  boot();
  startRunning();
  ASSERT_TRUE(stepUntil([] { return CameraScript::cameraSet; }, 600));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camX);
    GameScript::speedFactor = 1.5f;
    engine::Vec3 p = camObj().position();
    camObj().setPosition(engine::Vec3(c.camX, p.y, p.z));
    P::lane = c.lane;
    P::changeLaneToLeft = c.left;
    P::changeLaneToRight = !c.left;
    // A target 1000 away cannot be reached in one frame, so the lane-change flags stay raised
    // while the camera is measured.
    P::playerController->tempLaneX = c.left ? -1000 : 1000;  // the character stays mid-change
    step();
    EXPECT_NEAR(camObj().position().x, c.x, 1e-5);
  }
}

TEST_F(CameraScriptTest, StandsStillWhileTheRunIsStopped) {
  boot();
  startRunning();
  ASSERT_TRUE(stepUntil([] { return CameraScript::cameraSet; }, 600));
  // A lane change and a height reset are both pending, so the camera has two reasons to move and
  // the zero game speed has to hold back both for five frames.
  GameScript::gameSpeed = 0;
  P::lane = Lane::Right;
  P::changeLaneToRight = true;
  P::playerController->tempLaneX = 1000;
  CameraScript::resetCameraY = true;
  engine::Vec3 before = camObj().position();
  step(5);
  EXPECT_EQ(camObj().position(), before);
}

TEST_F(CameraScriptTest, MusicIsHandedOverAfterAFifthOfASecondAndStartsWithTheRun) {
  boot();
  step();
  EXPECT_EQ(CameraScript::audioSource, nullptr);
  // After one frame the source is still unset; twelve more take the clock past the hand-over. The
  // source then stays silent until startGame is raised.
  step(12);
  ASSERT_EQ(CameraScript::audioSource, camObj().audio());
  EXPECT_NE(CameraScript::audioListener, nullptr);
  EXPECT_FLOAT_EQ(CameraScript::audioSource->volume, 0.5f);
  EXPECT_FALSE(CameraScript::audioSource->isPlaying());
  P::startGame = true;
  step();
  EXPECT_TRUE(CameraScript::audioSource->isPlaying());
}

}  // namespace
