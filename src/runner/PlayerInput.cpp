// The player's input step: turns the touch requests and the four named buttons into actions,
// as far as the character's state allows. A refused request stays raised and is carried out
// as soon as it is allowed.
#include "engine/Input.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"

namespace velmora {

namespace {

bool crashRequested() {
  using P = PlayerController;
  return P::fallBack || P::fallFront || P::fallInPit || P::vehicleHit || P::fallStumble || P::enemyHit;
}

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

void PlayerController::ResetInput() {
  touchJump = touchSlide = touchLeft = touchRight = touchAttack = false;
  resetInput = false;
}

void PlayerController::UserInput() {
  if (resetInput) ResetInput();
  if (playerDied) return;
  // Before the opening has settled, while paused or while a crash is on its way, requests wait.
  if (!CameraScript::cameraSet || !playerRun || GuiButtonManager::pauseEnabled) return;
  if (crashRequested() || inCrashState(state)) return;

  const bool onPowerRide = gliderActivated || bikeActivated;

  if (touchAttack && !airborne(state) && state != CharacterState::SlideLoop && !onPowerRide) {
    PlayerPunch();
    touchAttack = false;
  }

  if ((engine::Input::getButtonDown("Right") || touchRight) && lane != Lane::Right && !changingLane) {
    MoveRight();
    touchRight = false;
    MissionsPack::countPlayerLaneChange();
  }

  if ((engine::Input::getButtonDown("Left") || touchLeft) && lane != Lane::Left && !changingLane) {
    MoveLeft();
    touchLeft = false;
    MissionsPack::countPlayerLaneChange();
  }

  if (!airborne(state) && !onPowerRide && (engine::Input::getButtonDown("Jump") || touchJump)) {
    if (playerJumpFlag) PlayerJump();
    else PlayerJumpRotate();
    CameraScript::resetCameraY = false;
    touchJump = false;
  }

  if (state != CharacterState::SlideLoop && state != CharacterState::Roll && !onPowerRide &&
      (engine::Input::getButtonDown("Down") || touchSlide)) {
    PlayerRoll();
    CameraScript::resetCameraY = true;
    touchSlide = false;
  }

  MissionsPack::countInputStep();
}

}  // namespace velmora
