/*
 * Drives the run camera with one step per frame. While the player runs, the camera first advances
 * by the game speed, then at most one branch sets the pose: a jump to the follow pose, a reset to
 * the start pose, the end cut-scene, the countdown orbit or the follow step. Countdown hands over
 * to Follow by setting cameraSet, and ResetCamera clears it so that the orbit can run again. The
 * other moves are single-frame steps, so a motion lasts only while update keeps choosing it.
 * Separately, a routine begun in start publishes the music source and the listener after a short
 * delay.
 */
#include "presentation/CameraScript.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "presentation/SoundManager.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using P = PlayerController;

VELMORA_COMPONENT(CameraScript);

VELMORA_STATIC(CameraScript, readySetGoTextLabel);
VELMORA_STATIC(CameraScript, startCameraRotation);
VELMORA_STATIC(CameraScript, startCameraPostion);
VELMORA_STATIC(CameraScript, laneChangingSpeed);
VELMORA_STATIC(CameraScript, rotateSpeed);
VELMORA_STATIC(CameraScript, resetCameraY);
VELMORA_STATIC(CameraScript, cameraSet);
VELMORA_STATIC(CameraScript, restartCamera);
VELMORA_STATIC(CameraScript, directSet);
VELMORA_STATIC(CameraScript, audioListener);
VELMORA_STATIC(CameraScript, audioSource);
VELMORA_STATIC(CameraScript, cameraScriptObject);

VELMORA_LIVE(CameraScript, cameraScriptObject, laneLeftX);
VELMORA_LIVE(CameraScript, cameraScriptObject, laneCenterX);
VELMORA_LIVE(CameraScript, cameraScriptObject, laneRightX);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraRotation);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraGliderRotation);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraY);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraZ);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraPitZ);
VELMORA_LIVE(CameraScript, cameraScriptObject, camerafallBackZ);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraJumpY);
VELMORA_LIVE(CameraScript, cameraScriptObject, cameraGliderY);
VELMORA_LIVE(CameraScript, cameraScriptObject, tempLaneX);

VELMORA_OP(CameraScript, cameraScriptObject, ResetCamera);
VELMORA_OP(CameraScript, cameraScriptObject, DirectSetPos);

namespace {

// The orbit may start only this high: a fixed height, not the tunable follow height.
constexpr double kCountdownMinHeight = 23;

void setText(const char* text) {
  if (CameraScript::readySetGoTextLabel) CameraScript::readySetGoTextLabel->text = text;
}

void setVolume(engine::AudioSource* src, float v) {
  if (!src) return;
  src->volume = v;
  if (platform::Services::audio) platform::Services::audio->setVolume(*src, v);
}

}  // namespace

void CameraScript::configure(const engine::ComponentConfig& cfg) {
  readySetGoTextObject = cfg.object("readySetGoTextObject");
  endCutRotation = cfg.object("endCutRotation");
  // Each number passes its current value as the fallback, so a setting left out keeps the header's
  // default.
  laneLeftX = static_cast<float>(cfg.num("laneLeftX", laneLeftX));
  laneCenterX = static_cast<float>(cfg.num("laneCenterX", laneCenterX));
  laneRightX = static_cast<float>(cfg.num("laneRightX", laneRightX));
  cameraY = static_cast<float>(cfg.num("cameraY", cameraY));
  cameraZ = static_cast<float>(cfg.num("cameraZ", cameraZ));
  cameraPitZ = static_cast<float>(cfg.num("cameraPitZ", cameraPitZ));
  camerafallBackZ = static_cast<float>(cfg.num("camerafallBackZ", camerafallBackZ));
  cameraJumpY = static_cast<float>(cfg.num("cameraJumpY", cameraJumpY));
  cameraGliderY = static_cast<float>(cfg.num("cameraGliderY", cameraGliderY));
  if (readySetGoTextObject && !readySetGoTextObject->get<engine::UILabel>())
    cfg.error("readySetGoTextObject", "the object has no UILabel");
  // update adds this object's position to the player's every frame; if it moved with the camera,
  // each step would shift the next target.
  if (endCutRotation && endCutRotation->isDescendantOf(&gameObject()))
    cfg.error("endCutRotation", "must not move with the camera (it is the camera's target pose)");
}

void CameraScript::awake() { cameraScriptObject = this; }

void CameraScript::start() {
  readySetGoTextLabel = readySetGoTextObject ? readySetGoTextObject->get<engine::UILabel>() : nullptr;
  setText("");
  cameraScriptObject = this;
  cameraRotation = engine::eulerDegrees(15, 0, 0);
  cameraGliderRotation = engine::eulerDegrees(30, 0, 0);
  // ResetCamera returns to this pose, from which the next countdown orbits.
  startCameraPostion = gameObject().position();
  startCameraRotation = gameObject().rotation();
  cameraSet = false;
  engine::Routines::start(this, ToresolveStart());
}

void CameraScript::onDestroy() {
  // Another camera may have registered itself already; its pointer must survive the end of this
  // one.
  if (cameraScriptObject == this) cameraScriptObject = nullptr;
  // The music source lives on this object.
  if (audioSource && audioSource == gameObject().audio()) audioSource = nullptr;
}

engine::Routine CameraScript::ToresolveStart() {
  // firstTimeCall acts on the state that SoundManager::start reads from the profile and writes it
  // back, so it must not run before that start.
  co_await engine::WaitForSeconds{0.2};
  // The listener's state is engine-wide; the camera is where the game reaches it.
  static engine::AudioListener listener;
  // Static storage keeps this pointer valid after the routine has ended.
  audioListener = &listener;
  // Must be set before firstTimeCall, which changes the music volume through this pointer.
  audioSource = gameObject().audio();
  setVolume(audioSource, 0.5f);
  SoundManager* sound = SoundManager::soundManager;
  if (sound) sound->firstTimeCall();
  if (audioSource) audioSource->stop();
  const bool soundOn = sound ? sound->state : true;
  // Without a sound manager the sound counts as on, so the volume still ends at 0.5.
  setVolume(audioSource, soundOn ? 0.5f : 0.0f);
}

// ---- Per-frame step -----------------------------------------------------------------------

void CameraScript::update() {
  GameObject& me = gameObject();
  if (P::playerRun) me.translate(Vec3(0, 0, GameScript::gameSpeed), GameObject::Space::World);

  // The request is used up in one frame and goes before a restart; with both flags set, the reset
  // follows on the next frame.
  if (directSet) {
    directSet = false;
    DirectSetPos();
    return;
  }
  if (restartCamera) {
    ResetCamera();
    return;
  }
  if (P::state == CharacterState::EndCutscene) {
    if (endCutRotation) {
      // The target object's position serves as an offset from the player, while its rotation is
      // used as it is.
      me.setPosition(Vec3(P::playerX, P::playerY, P::playerZ) + endCutRotation->position());
      me.setRotation(endCutRotation->rotation());
    }
    return;
  }
  if (!cameraSet) {
    if (P::playerRun) Countdown();
    return;
  }
  Follow();
}

void CameraScript::Countdown() {
  GameObject& me = gameObject();
  const double heading = engine::eulerAnglesDegrees(me.rotation()).y;
  // Stops the orbit one step short of 359, so that a turn cannot wrap past 360 and start over.
  // With rotateSpeed 1 the limit is 358: a heading of 358 still turns to 359, and from there only
  // the height can change.
  const double turnLimit = 359.0 - rotateSpeed;
  if (me.position().y >= kCountdownMinHeight && heading >= turnLimit) {
    Vec3 p = me.position();
    // The target keeps the camera's own z, so the easing does not undo the forward step update has
    // just made.
    Vec3 target(0, cameraY, p.z);
    Vec3 next = engine::lerp(p, target, 0.3);
    me.setPosition(next);
    setText("Po!!!");
    // Each frame leaves 0.7 of the distance, so the target is approached but not hit exactly; the
    // limit amounts to a distance of 0.00001. From 10 units away that takes about 39 frames. The
    // new game's variables are then set once, as cameraSet sends later frames to Follow.
    if (engine::sqrDistance(next, target) < 1e-10) {
      cameraSet = true;
      setText("");
      GameScript::SetNewGameVariables();
    }
    return;
  }
  // Both tests run in turn: at a heading of 310 the label gets "Ready" and at once "Steady".
  if (heading > 240) setText("Ready");
  if (heading > 300) setText("Steady");
  if (heading <= turnLimit) me.rotateAround(Vec3(P::playerX, P::playerY, P::playerZ), Vec3(0, 1, 0), rotateSpeed);
  if (me.position().y < cameraY) me.translate(Vec3(0, 0.2, 0), GameObject::Space::Self);
}

void CameraScript::Follow() {
  GameObject& me = gameObject();
  const Vec3 player(P::playerX, P::playerY, P::playerZ);
  // The falls return before the speed check below, so the camera still eases to its crash pose
  // when the run has stopped. Each frame covers a tenth of the remaining way.
  switch (P::state) {
    case CharacterState::FallBack:
    case CharacterState::FallInPit:
    case CharacterState::EnemyHit:
      me.setPosition(engine::lerp(me.position(), player + Vec3(0, 10, cameraPitZ), 0.1));
      return;
    case CharacterState::FallFront:
      me.setPosition(engine::lerp(me.position(), player + Vec3(0, 10, camerafallBackZ), 0.1));
      return;
    case CharacterState::FallStumble:
      me.setPosition(engine::lerp(me.position(), player + Vec3(0, 10, 0), 0.1));
      return;
    default:
      break;
  }

  // The camera stands still while the run is stopped.
  if (GameScript::gameSpeed == 0) return;
  if (!P::gliderActivated) me.setRotation(engine::nlerp(me.rotation(), cameraRotation, 0.1));

  // Must come before the sideways moves, which use tempLaneX as their stop.
  switch (P::lane) {
    case Lane::Center: tempLaneX = laneCenterX; break;
    case Lane::Left: tempLaneX = laneLeftX; break;
    case Lane::Right: tempLaneX = laneRightX; break;
  }
  if (P::changeLaneToLeft) MoveLeft();
  if (P::changeLaneToRight) MoveRight();

  if (P::gliderActivated) {
    MoveUpGlider();
  } else if (P::state == CharacterState::Fall || P::state == CharacterState::Land) {
    ResetCameraYGlider();
  } else {
    // A height reset wins over a jump. The flag is only read here, so the easing repeats while it
    // stays set.
    if (resetCameraY) ResetCameraYJump();
    else if (P::state == CharacterState::Jump || P::state == CharacterState::JumpRotate) MoveUpJump();
    return;
  }
  // The glider and landing moves have just drawn x towards 0; this draws it towards the player
  // instead.
  Vec3 p = me.position();
  me.setPosition(engine::lerp(p, Vec3(P::playerX, p.y, p.z), 0.1));
}

// ---- Single-frame moves -------------------------------------------------------------------

void CameraScript::MoveLeft() {
  GameObject& me = gameObject();
  me.translate(Vec3(-laneChangingSpeed, 0, 0), GameObject::Space::World);
  Vec3 p = me.position();
  // Cuts off the overshoot: with a step of 0.1 and the lane at -13, a camera at -12.95 reaches
  // -13.05 and is put back to -13.
  if (p.x < tempLaneX) me.setPosition(Vec3(tempLaneX, p.y, p.z));
}

void CameraScript::MoveRight() {
  GameObject& me = gameObject();
  me.translate(Vec3(laneChangingSpeed, 0, 0), GameObject::Space::World);
  Vec3 p = me.position();
  if (p.x > tempLaneX) me.setPosition(Vec3(tempLaneX, p.y, p.z));
}

void CameraScript::MoveUpJump() {
  GameObject& me = gameObject();
  // At the default speed of 0.1 this is 0.025 a frame, so rising from 23 to 30 takes 280 frames.
  me.translate(Vec3(0, laneChangingSpeed * 0.25, 0), GameObject::Space::World);
  Vec3 p = me.position();
  if (p.y > cameraJumpY) me.setPosition(Vec3(p.x, cameraJumpY, p.z));
}

void CameraScript::ResetCameraYJump() {
  GameObject& me = gameObject();
  Vec3 p = me.position();
  // Restores the distance behind the player as well as the height. From 30 with cameraY 23, the
  // first frame gives 29.3.
  me.setPosition(engine::lerp(p, Vec3(p.x, cameraY, P::playerZ + cameraZ), 0.1));
}

void CameraScript::MoveUpGlider() {
  GameObject& me = gameObject();
  // A slow climb: from 23 towards 100 the first frame reaches 25.31.
  me.setPosition(engine::lerp(me.position(), Vec3(0, cameraGliderY, P::playerZ - 20), 0.03));
  me.setRotation(engine::nlerp(me.rotation(), cameraGliderRotation, 0.1));
}

void CameraScript::ResetCameraYGlider() {
  GameObject& me = gameObject();
  me.setPosition(engine::lerp(me.position(), Vec3(0, cameraY, P::playerZ + cameraZ), 0.1));
  // The frame time is the blend fraction here, in addition to the 0.1 blend Follow has already
  // applied in the same frame.
  me.setRotation(engine::nlerp(me.rotation(), cameraRotation, engine::Time::deltaTime()));
}

void CameraScript::DirectSetPos() {
  GameObject& me = gameObject();
  me.setPosition(Vec3(0, cameraY, P::playerZ + cameraZ));
  me.setRotation(cameraRotation);
}

void CameraScript::ResetCamera() {
  GameObject& me = gameObject();
  me.setPosition(startCameraPostion);
  me.setRotation(startCameraRotation);
  // Clearing both flags lets the next update leave the reset and, once the player runs, begin the
  // countdown.
  restartCamera = false;
  cameraSet = false;
}

}  // namespace velmora
