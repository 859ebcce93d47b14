#pragma once
// The real game level with its player character at hand: the body, the clip playing, and the
// opening up to the first running frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "runner/PlayerController.h"
#include "GameFixture.h"
#include "track/GameScript.h"

namespace testing_support {

class PlayerFixture : public GameFixture {
 protected:
  velmora::PlayerController& pc() { return *velmora::PlayerController::playerController; }
  engine::GameObject& body() { return pc().gameObject(); }
  std::string clip() { return pc().player->current(); }

  // The opening up to the first running frame. In the game the chaser raises playerLookBack
  // when it has come close; here the test raises it.
  void startRunning() {
    using P = velmora::PlayerController;
    velmora::GameScript::isTutorialOn = false;  // no tutorial stops on the road
    P::startGame = true;
    step();
    P::playerLookBack = true;
    ASSERT_TRUE(stepUntil([] { return P::playerRun; }, 120));
    ASSERT_EQ(P::state, velmora::CharacterState::Run);
  }
};

}  // namespace testing_support
