// Stumbles, crashes, death, the capture cutscene and revival of the character.
#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "missions/MissionsPack.h"
#include "objects/ChasingEnemyAI.h"
#include "objects/TutorialScript.h"
#include "platform/Platform.h"
#include "presentation/CameraScript.h"
#include "presentation/CrashEffectScript.h"
#include "presentation/SoundManager.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using ChaserState = ChasingEnemyAI::ChasingEnemyState;

namespace {

double now() { return engine::Time::time(); }

void setMusicVolume(float v) {
  engine::AudioSource* music = CameraScript::audioSource;
  if (!music) return;
  music->volume = v;
  if (platform::Services::audio) platform::Services::audio->setVolume(*music, v);
}

void setShadow(GameObject* shadow, bool on) {
  if (shadow) shadow->setRendererEnabled(on);
}

}  // namespace

// ---- Serving the requests (from the power-up step) ---------------------------------------

bool PlayerController::ServeCrashRequests() {
  // A stumble in the air or in another move waits until the character runs again.
  if (stumble && state == CharacterState::Run) PlayerStumble();

  if (fallInPit) {
    PlayerFallInPit();
  } else if (vehicleHit) {
    PlayerVehicleHit();
  } else if (enemyHit) {
    PlayerEnemyHit();
  } else if (fallBack) {
    PlayerFallBack();
  } else if (fallFront) {
    PlayerFallFront();
  } else if (fallStumble && !changingLane && (state == CharacterState::Run || GameScript::gameSpeed == 0)) {
    // The push back into the old lane finishes first. A roll, jump or punch cannot go back to
    // running once the knock has stopped the run, so the fall is served from there too.
    PlayerFallStumble();
  } else {
    return false;
  }
  return true;
}

// ---- Stumble and the chasing enemy --------------------------------------------------------

void PlayerController::PlayerStumble() {
  PlayerRun();  // with stumble still set, a lane change plays the stumbling clip
  if (audioSource && !punchSound.empty()) audioSource->playOneShot(punchSound);
  stumble = false;
  GameScript::speedFactor = 1;
  if (!enemyChasing) GenerateChasingEnemy(enemyDiffZ);
}

void PlayerController::GenerateChasingEnemy(float zPositionLag) {
  timeSinceStumble = now();
  if (!playerDied) enemyChasing = true;
  if (chasingEnemy) {
    const double z = gameObject().position().z - zPositionLag;
    engine::Level::instantiate(*chasingEnemy, Vec3(laneCenterX, 0, z), engine::identityQuat());
  }
}

// ---- The six crashes -----------------------------------------------------------------------

void PlayerController::PlayerFallInPit() {
  state = CharacterState::FallInPit;
  if (player) player->play("fall_pit");
  fallInPit = false;
  PlayerDies();
  revivePosition = Vec3(playerX, playerY, playerZ);
}

void PlayerController::PlayerVehicleHit() {
  state = CharacterState::VehicleHit;
  if (player) player->play("vehicle_hit");
  vehicleHit = false;
  delay = now();
  PlayerDies();
  revivePosition = Vec3(playerX, playerY, playerZ);
}

void PlayerController::PlayerEnemyHit() {
  state = CharacterState::EnemyHit;
  if (player) player->play("fall_static");
  gameObject().translate(Vec3(0, 0, -10), GameObject::Space::Self);
  enemyHit = false;
  delay = now();
  PlayerDies();
  revivePosition = Vec3(playerX, playerY, playerZ);
}

void PlayerController::PlayerFallBack() {
  state = CharacterState::FallBack;
  if (player) player->play("fall_static");
  gameObject().translate(Vec3(0, 0, -10), GameObject::Space::Self);
  fallBack = false;
  PlayerDies();
  revivePosition = Vec3(playerX, playerY, playerZ);
}

void PlayerController::PlayerFallFront() {
  state = CharacterState::FallFront;
  if (player) player->play("frontfall_wall");
  fallFront = false;
  PlayerDies();
  revivePosition = Vec3(playerX, playerY, playerZ);
}

void PlayerController::PlayerFallStumble() {
  state = CharacterState::FallStumble;
  if (player) player->play("stumble_fall");
  fallStumble = false;
  PlayerDies();
  revivePosition = Vec3(playerX, playerY, playerZ);
}

void PlayerController::PlayerDies() {
  CrashEffectScript::playHit();
  if (TutorialScript* tut = TutorialScript::tutorialScript) tut->stopTutorial();
  const bool soundOn = !SoundManager::soundManager || SoundManager::soundManager->state;
  setMusicVolume(soundOn ? 0.2f : 0.0f);
  hideIngameHudScreen();

  playerDied = true;
  ResetInput();
  setShadow(shadow, false);
  hidePowerButtons = true;
  playerRun = false;

  if (enemyChasing) ChasingEnemyAI::state = ChaserState::Disappear;

  // The glider, the mask and the bike outlast a crash and carry on after a revival.
  if (magnetActivated) DestroyMagnet();
  if (diamondActivated) DestroyDiamond();
  if (skatesActivated) DestroySkates();
}

// ---- Pages ---------------------------------------------------------------------------------

void PlayerController::hideIngameHudScreen() {
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  if (!pages) return;
  UIManagerScript::twinPositionToOutOFScreen(pages->guiButtonsTemplate);
  UIManagerScript::twinPositionToOutOFScreen(pages->hudTemplate);
}

void PlayerController::callScoreScreen() {
  reviving = true;
  if (CameraScript::readySetGoTextLabel) CameraScript::readySetGoTextLabel->text.clear();
  // Called every frame of the wait: once the save-me page is current it is not shown again.
  const int page = UIManagerScript::currentPage;
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  if (pages && (page == UIManagerScript::PAGE_GUI_BUTTONS || page == UIManagerScript::PAGE_HUD))
    UIManagerScript::twinPositionToCenterOFScreen(pages->saveMeScreenTemplate);
}

// ---- Steps of the crash states -----------------------------------------------------------

void PlayerController::FallBackStep() {
  if (clipStopped("fall_static")) PlayerEndCutscene();
}

void PlayerController::FallFrontStep() {
  if (clipStopped("frontfall_wall")) PlayerEndCutscene();
}

void PlayerController::FallStumbleStep() {
  if (player) player->setSpeed("stumble_fall", 2);
  if (clipStopped("stumble_fall")) PlayerEndCutscene();
}

void PlayerController::FallInPitStep() {
  GameObject& me = gameObject();
  me.setPosition(engine::lerp(me.position(), pitPosition, 0.1));
  if (clipStopped("fall_pit")) {
    hideIngameHudScreen();
    callScoreScreen();
  }
}

void PlayerController::VehicleHitStep() {
  GameObject& me = gameObject();
  const Vec3 p = me.position();
  const double camX = CameraScript::cameraScriptObject ? CameraScript::cameraScriptObject->gameObject().position().x : p.x;
  me.setPosition(engine::lerp(p, Vec3(camX, p.y, p.z), 0.3));
  const float clipTime = player ? player->time("vehicle_hit") : 0;
  const float clipLength = player ? player->length("vehicle_hit") : 0;
  // The clip position is a float sum of frame steps: 108 steps of 1/60 s come to just under
  // 1.8, which must not hold the save-me page back by a frame.
  constexpr float kClipTimeSlack = 1e-4f;
  if (clipTime + kClipTimeSlack >= 1.8f || now() >= delay + clipLength) {
    hideIngameHudScreen();
    callScoreScreen();
  }
}

void PlayerController::EnemyHitStep() {
  if (!clipStopped("fall_static")) return;
  hideIngameHudScreen();
  const float clipLength = player ? player->length("fall_static") : 0;
  if (now() > delay + clipLength + 2) callScoreScreen();
}

void PlayerController::EndCutsceneStep() {
  const float clipLength = player ? player->length("cut_scene_random") : 0;
  // The clip's length is added to the elapsed time: a long cutscene clip brings the save-me
  // page as soon as it ends.
  if (clipStopped("cut_scene_random") && now() - delay + clipLength > 9) {
    hideIngameHudScreen();
    callScoreScreen();
  }
}

// ---- The capture cutscene ------------------------------------------------------------------

void PlayerController::PlayerEndCutscene() {
  CrashEffectScript::playCrash();
  delay = now();
  GenerateChasingEnemy(enemyDiffZ);  // the character has crashed: enemyChasing stays as it is
  revivePosition = Vec3(playerX, playerY, playerZ);
  gameObject().setPosition(Vec3(0, 1, -70));  // the cutscene's stage behind the start of the street
  ChasingEnemyAI::enemyCapture = true;
  endCutscene = true;
  state = CharacterState::EndCutscene;
  if (player) player->play("cut_scene_random");
  setShadow(shadow, false);
}

// ---- Revival -------------------------------------------------------------------------------

void PlayerController::PlayerRevive() {
  if (engine::WallClock* wc = engine::WallClock::current())
    GuiButtonManager::currentTimeForPause = wc->seconds() + 60 * wc->minutes();
  CrashEffectScript::playCrash();

  changeLaneToRight = changeLaneToLeft = changingLane = false;
  gameObject().setPosition(Vec3(0, 0, revivePosition.z));
  lane = Lane::Center;

  ResetInput();
  state = CharacterState::Run;

  if (ChasingEnemyAI* chaser = ChasingEnemyAI::chasingEnemyAI) {
    ChasingEnemyAI::chasingEnemyAI = nullptr;
    if (engine::Engine* e = engine::Engine::current()) e->scene().destroyImmediate(&chaser->gameObject());
  }

  GameScript::gameSpeed = GameScript::applySpeedFactor[GameScript::currentLevel];

  setShadow(shadow, true);
  playerRun = true;
  playerDied = false;
  RestorePowerButtons();  // a glider, mask or bike outlasts the crash and keeps them off
  PlayerRun();

  CameraScript::directSet = true;
  GameScript::callReplacePathsForPowers = true;  // blank pieces from just behind the character

  revive = false;
  endCutscene = false;

  setShadow(shadow, true);
  if (shadow) shadow->setLocalScale(shadowScaleMax);

  GameScript::currentLevel = 0;
  MissionsPack::countRevive();
}

}  // namespace velmora
