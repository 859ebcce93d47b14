// The power-ups on the character: their lengths from the upgrade levels, the power-up step,
// starting and ending each one, the glider's flight and the bike ride, and the short flashes
// of a pick-up.
#include <algorithm>
#include <cmath>

#include "engine/Animation.h"
#include "engine/Scene.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/BikeController.h"
#include "objects/ChasingEnemyAI.h"
#include "platform/Profile.h"
#include "presentation/CrashEffectScript.h"
#include "profile/ProfileValues.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using ChaserState = ChasingEnemyAI::ChasingEnemyState;

namespace {

double now() { return engine::Time::time(); }

void setRenderers(GameObject* obj, bool on) {
  if (obj) obj->setRenderersInChildren(on);
}

// A chase ends when a power-up starts: the chasing enemy drops back.
void sendChaserAway() {
  if (PlayerController::enemyChasing) ChasingEnemyAI::state = ChaserState::Disappear;
}

}  // namespace

// ---- Lengths ----------------------------------------------------------------------------------

void PlayerController::GetUpgrades() {
  // A level outside 0..5 (a hand-edited profile) is held to the nearest one.
  auto length = [this](const std::string& key) {
    return upgradesDistance[static_cast<size_t>(profile_values::level(key))];
  };
  // Keys made once: the longer ones would be allocated at every run's start.
  static const std::string kMagnet = "MagnetLevel", kSkates = "RollerSkatesLevel", kGlider = "GliderLevel",
                           kMask = "PowerMaskLevel", kBike = "SuperBikeLevel";
  magnetDistance = length(kMagnet);
  skatesDistance = length(kSkates);
  gliderDistance = length(kGlider);
  boostDistance = static_cast<float>(length(kMask));
  bikeDistance = static_cast<float>(length(kBike));
}

// ---- The power-up step ------------------------------------------------------------------------

void PlayerController::UpdateUpgrades() {
  if (magnetActivated && playerZ > positionWhenMagnetActivated + magnetDistance) DestroyMagnet();
  if (diamondActivated && now() > timeSinceDiamondActivated + diamondDuration) DestroyDiamond();
  // A dead character starts no power-up (nor one whose crash is about to be served): the
  // requests wait, so that a revive still gets what was picked up or paid for.
  const bool mayStart = !playerDied && !CrashRequested();
  if (skates && mayStart) PlayerSkatesOn();
  if (bike && mayStart) PlayerBikeOn();

  if (ServeCrashRequests()) return;

  if (skatesActivated) {
    playerJumpFlag = false;  // every jump on skates turns
    if (player && player->isPlaying("run")) PlayerRun();
    if (playerZ > positionWhenSkatesActivated + skatesDistance) DestroySkates();
  }

  if (glider && mayStart) {
    if (skatesActivated) DestroySkates();
    PlayerGliderOn();
    return;
  }

  if (boost && mayStart) PlayerMaskOn();
  if (boostActivated && playerZ > positionWhenBoostActivated + boostDistance) DestroyMask();
}

// ---- Magnet and diamond -------------------------------------------------------------------------

void PlayerController::DestroyMagnet() {
  magnetActivated = false;
  positionWhenMagnetActivated = 0;
}

void PlayerController::DestroyDiamond() {
  diamondActivated = false;
  timeSinceDiamondActivated = 0;
}

// ---- Roller skates ----------------------------------------------------------------------------

void PlayerController::PlayerSkatesOn() {
  setRenderers(rollerSkates, true);
  positionWhenSkatesActivated = playerZ;
  skatesActivated = true;
  skates = false;
  sendChaserAway();
}

void PlayerController::DestroySkates() {
  RestorePowerButtons();
  setRenderers(rollerSkates, false);
  skatesActivated = false;
  positionWhenSkatesActivated = 0;
  if (playerRun && !playerDied && player) player->play("run");
}

// ---- Power mask -------------------------------------------------------------------------------

void PlayerController::PlayerMaskOn() {
  hidePowerButtons = true;
  setRenderers(maskEffect, true);
  positionWhenBoostActivated = playerZ;
  boostActivated = true;
  boost = false;
  CrashEffectScript::playCrash();
  sendChaserAway();
  MissionsPack::countMaskOn();
}

void PlayerController::DestroyMask() {
  boostActivated = false;
  setRenderers(maskEffect, false);
  GameScript::speedFactor /= 2;  // the track's next step sets the level's target again
  RestorePowerButtons();
  positionWhenBoostActivated = 0;
  CrashEffectScript::playCrash();
}

// ---- Glider -------------------------------------------------------------------------------------

void PlayerController::PlayerGliderOn() {
  if (boostActivated) DestroyMask();

  changeLaneToRight = changeLaneToLeft = changingLane = false;
  if (GuiButtonManager* buttons = GuiButtonManager::guiButtonManager) buttons->punchButtonOutOfScreen();

  if (skatesActivated) DestroySkates();

  hidePowerButtons = true;
  if (shadow) shadow->setRendererEnabled(false);

  // A second pick-up during a flight starts the flight again on the glider already there,
  // instead of leaving the first one hanging under the character.
  if (playerGlider) {
    GameObject* old = playerGlider;
    playerGlider = nullptr;
    gameObject().scene().destroyImmediate(old);
  }
  if (templateGlider) {
    playerGlider = engine::Level::instantiate(*templateGlider, gameObject().position(), engine::identityQuat(),
                                              &gameObject());
  }

  if (player) player->play("glider");
  positionWhenGliderActivated = playerZ;
  gliderActivated = true;
  state = CharacterState::Glider;
  glider = false;

  sendChaserAway();
}

void PlayerController::GliderStep() {
  if (GuiButtonManager::pauseEnabled) return;
  GameObject& me = gameObject();

  // Climb towards the flight height.
  me.setPosition(engine::lerp(me.position(), Vec3(playerX, GliderHeight, playerZ), 0.03));

  // Steering by tilt, with a dead zone for a phone held level.
  dir = Vec3(0, 0, 0);
  double gain = 0;
  const double ax = engine::Input::acceleration().x;
  if (std::abs(ax) > 0.2) {
    dir.x = ax;
    gain = 2;
  }
  if (glm::length(dir) > 1) dir = glm::normalize(dir);

  const double step = gliderSpeed / 30.0;
  Vec3 p = me.position();
  const double s = dir.x * step;
  if (p.x + s < laneLeftX) {
    me.setPosition(Vec3(laneLeftX, p.y, p.z));
  } else if (p.x + s > laneRightX) {
    me.setPosition(Vec3(laneRightX, p.y, p.z));
  } else {
    me.translate(dir * gain * step, GameObject::Space::World);
  }
  p = me.position();
  const double x = std::clamp(p.x, static_cast<double>(laneLeftX), static_cast<double>(laneRightX));
  if (x != p.x) me.setPosition(Vec3(x, p.y, p.z));

  if (playerZ > positionWhenGliderActivated + gliderDistance) DestroyGlider();
}

void PlayerController::DestroyGlider() {
  if (playerGlider) {
    GameObject* g = playerGlider;
    playerGlider = nullptr;
    gameObject().scene().destroyImmediate(g);
  }
  gameObject().setRotation(engine::identityQuat());
  positionWhenGliderActivated = 0;
  gliderActivated = false;
  // The fall takes the character to the centre lane: a lane change still under way would
  // carry it elsewhere while `lane` said Center.
  changeLaneToRight = changeLaneToLeft = changingLane = false;
  lane = Lane::Center;
  if (playerRun && !playerDied) PlayerFall();
  GameScript::coinsAdded = false;
}

// ---- Super bike ---------------------------------------------------------------------------------

void PlayerController::PlayerBikeOn() {
  if (skatesActivated) DestroySkates();
  hidePowerButtons = true;

  // A bike already under the character (a second request while riding) is replaced.
  if (playerBike) {
    GameObject* old = playerBike;
    playerBike = nullptr;
    BikeController::bikeControllerObject = nullptr;
    gameObject().scene().destroyImmediate(old);
  }
  if (templateBike) {
    playerBike = engine::Level::instantiate(*templateBike, gameObject().position(), engine::identityQuat(),
                                            &gameObject());
  }

  if (player) player->play("bike");
  positionWhenBikeActivated = playerZ;
  bikeActivated = true;
  state = CharacterState::Bike;
  bike = false;

  CrashEffectScript::playCrash();
  GameScript::callReplacePathsForPowers = true;
  sendChaserAway();
  MissionsPack::countBikeOn();
}

void PlayerController::BikeStep() {
  if (!bikeActivated) {
    // The ride has ended while the character was stopped: get it running once it can.
    PlayerRun();
    return;
  }
  if (player && !player->isPlaying("bike")) player->play("bike");
  if (playerZ > positionWhenBikeActivated + bikeDistance) DestroyBike();
}

void PlayerController::DestroyBike() {
  bikeActivated = false;
  RestorePowerButtons();
  if (playerBike) {
    gameObject().scene().destroy(playerBike);
    playerBike = nullptr;
  }
  gameObject().setRotation(engine::identityQuat());
  positionWhenBikeActivated = 0;
  bikeActivated = false;
  if (playerRun && !playerDied) PlayerRun();
  if (shadow) shadow->setRendererEnabled(true);
  CrashEffectScript::playCrash();
  BikeController::bikeControllerObject = nullptr;
}

// ---- Flashes ----------------------------------------------------------------------------------

void PlayerController::UpdateEffects() {
  if (coinEffect) coinEffect->setRenderersInChildren(collectCoin);
  if (magnetEffect) magnetEffect->setRenderersInChildren(collectMagnet);
  if (diamondEffect) diamondEffect->setRenderersInChildren(collectDiamond);

  if (now() > effectTime + effectTimeDuration) collectCoin = collectMagnet = collectDiamond = false;

  if (boostActivated && maskEffect) maskEffect->rotateAround(maskEffect->position(), Vec3(0, 1, 0), 0.5);
}

}  // namespace velmora
