// The player's input step: turns the touch requests and the four named buttons into actions,
// as far as the character's state allows. A refused request stays raised and is carried out
// as soon as it is allowed.
#include "engine/Input.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "runner/UserInput.h"
#include "screens/GuiButtonManager.h"

namespace velmora {

namespace {

bool inCrashState(CharacterState s) {
  switch (s) {
    case CharacterState::FallBack:
    case CharacterState::FallFront:
    case CharacterState::FallStumble:
    case CharacterState::FallInPit:
    case CharacterState::VehicleHit:
    case CharacterState::EnemyHit:
      return true;
    default:
      return false;
  }
}

bool airborne(CharacterState s) {
  return s == CharacterState::Jump || s == CharacterState::JumpRotate || s == CharacterState::Fall;
}

}  // namespace

bool PlayerController::CrashRequested() {
  return fallBack || fallFront || fallInPit || vehicleHit || fallStumble || enemyHit;
}

void PlayerController::ResetInput() {
  touchJump = touchSlide = touchLeft = touchRight = touchAttack = false;
  resetInput = false;
  velmora::UserInput::tutorialMove = nullptr;
}

void PlayerController::UserInput() {
  if (resetInput) ResetInput();
  if (playerDied) return;
  // A lane request that points off the road (right from the right lane, or from a lane change
  // already heading there) can never be served: dropped now, not carried out as a surprise
  // much later, when the character has left that lane.
  if (touchRight && lane == Lane::Right) touchRight = false;
  if (touchLeft && lane == Lane::Left) touchLeft = false;
  // Before the opening has settled, while paused or while a crash is on its way, requests wait.
  if (!CameraScript::cameraSet || !playerRun || GuiButtonManager::pauseEnabled) return;
  if (CrashRequested() || inCrashState(state)) return;

  const bool onPowerRide = gliderActivated || bikeActivated;

  // While the tutorial runs, its gate (in the input component) turns the keys into the
  // requests of the matching swipes and lets through only the move that released a stop: a
  // request raised before the gate has seen it (the punch button) must not reach the character.
  const bool tutorial = velmora::UserInput::tutorialRunning();
  auto request = [tutorial](bool& r) { return r && (!tutorial || velmora::UserInput::tutorialMove == &r); };
  auto key = [tutorial](const char* button) { return !tutorial && engine::Input::getButtonDown(button); };

  if (request(touchAttack) && !airborne(state) && state != CharacterState::SlideLoop && !onPowerRide) {
    PlayerPunch();
    touchAttack = false;
  }

  if ((key("Right") || request(touchRight)) && lane != Lane::Right && !changingLane) {
    MoveRight();
    touchRight = false;
    MissionsPack::countPlayerLaneChange();
  }

  if ((key("Left") || request(touchLeft)) && lane != Lane::Left && !changingLane) {
    MoveLeft();
    touchLeft = false;
    MissionsPack::countPlayerLaneChange();
  }

  if (!airborne(state) && !onPowerRide && (key("Jump") || request(touchJump))) {
    if (playerJumpFlag) PlayerJump();
    else PlayerJumpRotate();
    CameraScript::resetCameraY = false;
    touchJump = false;
  }

  // A roll in the glider's fall waits for the ground: rolling would drop the character there
  // in one frame, wherever the fall had got to.
  if (state != CharacterState::SlideLoop && state != CharacterState::Roll && state != CharacterState::Fall &&
      !onPowerRide && (key("Down") || request(touchSlide))) {
    PlayerRoll();
    CameraScript::resetCameraY = true;
    touchSlide = false;
  }

  MissionsPack::countInputStep();
}

}  // namespace velmora
