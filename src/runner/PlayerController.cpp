/*
 * Drives the running character through a state machine whose steps mostly wait for a clip to end,
 * along with lane changes, scoring and the start and reset of a run. ResetGameVariables puts
 * everything on the start screen and StartGame begins the run; update carries out both when static
 * flags ask for them. Each frame sets the speeds, handles input and the sideways step, then moves
 * the character forward and runs the step of its state. Much of the state is static and shared
 * with the chaser, camera, GUI and track, so it outlives a run and must be cleared by the reset. A
 * GameScript::gameSpeed of 0 is the common stop signal: it halts forward motion and keeps
 * PlayerRun from changing the state.
 */
#include "runner/PlayerController.h"

#include <algorithm>

#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/BikeController.h"
#include "objects/ChasingEnemyAI.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "presentation/CameraScript.h"
#include "screens/GuiButtonManager.h"
#include "services/DailyRun.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using platform::Profile;
using ChaserState = ChasingEnemyAI::ChasingEnemyState;

VELMORA_COMPONENT(PlayerController);

VELMORA_STATIC(PlayerController, lane);
VELMORA_STATIC(PlayerController, laneLeftX);
VELMORA_STATIC(PlayerController, laneCenterX);
VELMORA_STATIC(PlayerController, laneRightX);
VELMORA_STATIC(PlayerController, changeLaneToLeft);
VELMORA_STATIC(PlayerController, changeLaneToRight);
VELMORA_STATIC(PlayerController, changingLane);
VELMORA_STATIC(PlayerController, laneChangingSpeed);
VELMORA_STATIC(PlayerController, fallSpeed);
VELMORA_STATIC(PlayerController, GliderHeight);
VELMORA_STATIC(PlayerController, gliderDrift);
VELMORA_STATIC(PlayerController, playerX);
VELMORA_STATIC(PlayerController, playerY);
VELMORA_STATIC(PlayerController, playerZ);
VELMORA_STATIC(PlayerController, state);
VELMORA_STATIC(PlayerController, startGame);
VELMORA_STATIC(PlayerController, runsStarted);
VELMORA_STATIC(PlayerController, playerLookBack);
VELMORA_STATIC(PlayerController, playerRun);
VELMORA_STATIC(PlayerController, playerDied);
VELMORA_STATIC(PlayerController, wasRestarted);
VELMORA_STATIC(PlayerController, callResetGameVariables);
VELMORA_STATIC(PlayerController, AnimationPlayCount);
VELMORA_STATIC(PlayerController, enemyChasing);
VELMORA_STATIC(PlayerController, enemyChasingTime);
VELMORA_STATIC(PlayerController, timeSinceStumble);
VELMORA_STATIC(PlayerController, hidePowerButtons);
VELMORA_STATIC(PlayerController, reviving);
VELMORA_STATIC(PlayerController, revive);
VELMORA_STATIC(PlayerController, endCutscene);
VELMORA_STATIC(PlayerController, playerController);
VELMORA_STATIC(PlayerController, touchJump);
VELMORA_STATIC(PlayerController, touchSlide);
VELMORA_STATIC(PlayerController, touchLeft);
VELMORA_STATIC(PlayerController, touchRight);
VELMORA_STATIC(PlayerController, touchAttack);
VELMORA_STATIC(PlayerController, resetInput);
VELMORA_STATIC(PlayerController, fallBack);
VELMORA_STATIC(PlayerController, fallFront);
VELMORA_STATIC(PlayerController, fallStumble);
VELMORA_STATIC(PlayerController, vehicleHit);
VELMORA_STATIC(PlayerController, enemyHit);
VELMORA_STATIC(PlayerController, fallInPit);
VELMORA_STATIC(PlayerController, stumble);
VELMORA_STATIC(PlayerController, pitPosition);
VELMORA_STATIC(PlayerController, magnetActivated);
VELMORA_STATIC(PlayerController, magnetDistance);
VELMORA_STATIC(PlayerController, positionWhenMagnetActivated);
VELMORA_STATIC(PlayerController, diamondActivated);
VELMORA_STATIC(PlayerController, diamondDuration);
VELMORA_STATIC(PlayerController, timeSinceDiamondActivated);
VELMORA_STATIC(PlayerController, skates);
VELMORA_STATIC(PlayerController, skatesActivated);
VELMORA_STATIC(PlayerController, skatesDistance);
VELMORA_STATIC(PlayerController, positionWhenSkatesActivated);
VELMORA_STATIC(PlayerController, glider);
VELMORA_STATIC(PlayerController, gliderActivated);
VELMORA_STATIC(PlayerController, gliderDistance);
VELMORA_STATIC(PlayerController, positionWhenGliderActivated);
VELMORA_STATIC(PlayerController, boost);
VELMORA_STATIC(PlayerController, boostActivated);
VELMORA_STATIC(PlayerController, boostDistance);
VELMORA_STATIC(PlayerController, positionWhenBoostActivated);
VELMORA_STATIC(PlayerController, bike);
VELMORA_STATIC(PlayerController, bikeActivated);
VELMORA_STATIC(PlayerController, bikeDistance);
VELMORA_STATIC(PlayerController, positionWhenBikeActivated);
VELMORA_STATIC(PlayerController, collectCoin);
VELMORA_STATIC(PlayerController, collectMagnet);
VELMORA_STATIC(PlayerController, collectDiamond);
VELMORA_STATIC(PlayerController, effectTime);

VELMORA_LIVE(PlayerController, playerController, playerJumpFlag);
VELMORA_LIVE(PlayerController, playerController, tempLaneX);
VELMORA_LIVE(PlayerController, playerController, slideDuration);
VELMORA_LIVE(PlayerController, playerController, enemyDiffZ);
VELMORA_LIVE(PlayerController, playerController, gliderSpeed);
VELMORA_LIVE(PlayerController, playerController, dir);
VELMORA_LIVE(PlayerController, playerController, revivePosition);
VELMORA_LIVE(PlayerController, playerController, shadowScaleMax);
VELMORA_LIVE(PlayerController, playerController, shadowScaleMin);
VELMORA_LIVE(PlayerController, playerController, shadowScalefactor);
VELMORA_LIVE(PlayerController, playerController, effectTimeDuration);
VELMORA_LIVE(PlayerController, playerController, upgradesDistance);
VELMORA_LIVE(PlayerController, playerController, distanceStep);
VELMORA_LIVE(PlayerController, playerController, delay);
VELMORA_LIVE(PlayerController, playerController, playerGlider);
VELMORA_LIVE(PlayerController, playerController, playerBike);
VELMORA_LIVE(PlayerController, playerController, punchSound);

VELMORA_OP(PlayerController, playerController, ResetGameVariables);
VELMORA_OP(PlayerController, playerController, StartGame);
VELMORA_OP(PlayerController, playerController, PlayerRun);
VELMORA_OP(PlayerController, playerController, PlayerJump);
VELMORA_OP(PlayerController, playerController, PlayerJumpRotate);
VELMORA_OP(PlayerController, playerController, PlayerPunch);
VELMORA_OP(PlayerController, playerController, PlayerRoll);
VELMORA_OP(PlayerController, playerController, PlayerSlideLoop);
VELMORA_OP(PlayerController, playerController, PlayerFall);
VELMORA_OP(PlayerController, playerController, PlayerLand);
VELMORA_OP(PlayerController, playerController, MoveLeft);
VELMORA_OP(PlayerController, playerController, MoveRight);
VELMORA_OP(PlayerController, playerController, ResetInput);
VELMORA_OP(PlayerController, playerController, GetUpgrades);
VELMORA_OP(PlayerController, playerController, PlayerGliderOn);
VELMORA_OP(PlayerController, playerController, PlayerSkatesOn);
VELMORA_OP(PlayerController, playerController, PlayerMaskOn);
VELMORA_OP(PlayerController, playerController, PlayerBikeOn);
VELMORA_OP(PlayerController, playerController, DestroyMagnet);
VELMORA_OP(PlayerController, playerController, DestroyDiamond);
VELMORA_OP(PlayerController, playerController, DestroySkates);
VELMORA_OP(PlayerController, playerController, DestroyMask);
VELMORA_OP(PlayerController, playerController, DestroyGlider);
VELMORA_OP(PlayerController, playerController, DestroyBike);
VELMORA_OP(PlayerController, playerController, PlayerStumble);
VELMORA_OP(PlayerController, playerController, PlayerFallBack);
VELMORA_OP(PlayerController, playerController, PlayerFallFront);
VELMORA_OP(PlayerController, playerController, PlayerFallStumble);
VELMORA_OP(PlayerController, playerController, PlayerFallInPit);
VELMORA_OP(PlayerController, playerController, PlayerVehicleHit);
VELMORA_OP(PlayerController, playerController, PlayerEnemyHit);
VELMORA_OP(PlayerController, playerController, PlayerDies);
VELMORA_OP(PlayerController, playerController, PlayerEndCutscene);
VELMORA_OP(PlayerController, playerController, PlayerRevive);
VELMORA_STATIC_OP(PlayerController, hideIngameHudScreen);
VELMORA_STATIC_OP(PlayerController, callScoreScreen);

namespace {

// Null when there is no current engine; destroyNow then leaves its object alone.
engine::Scene* currentScene() {
  engine::Engine* e = engine::Engine::current();
  return e ? &e->scene() : nullptr;
}

// Callers clear their own or the shared pointer to the object before calling this, so that nothing
// reached during the destruction finds an object on its way out.
void destroyNow(GameObject* obj) {
  if (!obj) return;
  if (engine::Scene* s = currentScene()) s->destroyImmediate(obj);
}

void setRenderers(GameObject* obj, bool on) {
  if (obj) obj->setRenderersInChildren(on);
}

// Sets the engine's value and also passes it straight to the audio service, if there is one,
// together with the unchanged enabled flag.
void setListenerVolume(float v) {
  engine::AudioListener::volume = v;
  if (platform::Services::audio) platform::Services::audio->setListener(engine::AudioListener::enabled, v);
}

bool isJumping(CharacterState s) { return s == CharacterState::Jump || s == CharacterState::JumpRotate; }

// States in which the character's height comes from its clips (clamped) instead of the ground.
bool keepsHeight(CharacterState s) {
  // UpdatePlayer clamps these states to 0..GliderHeight and puts all others at y = 0. A new state
  // that leaves the ground has to be listed here, or the character is pressed onto the road every
  // frame.
  switch (s) {
    case CharacterState::Jump:
    case CharacterState::JumpRotate:
    case CharacterState::Fall:
    case CharacterState::Land:
    case CharacterState::FallFront:
    case CharacterState::Glider:
    case CharacterState::EndCutscene:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Component --------------------------------------------------------------------------

void PlayerController::configure(const engine::ComponentConfig& cfg) {
  // The chaser, glider and bike come from their own data files; the run works without them.
  chasingEnemy = cfg.templ("chasingEnemy", true);
  templateGlider = cfg.templ("templateGlider", true);
  templateBike = cfg.templ("templateBike", true);
  shadow = cfg.object("shadow");
  coinEffect = cfg.object("coinEffect");
  magnetEffect = cfg.object("magnetEffect");
  diamondEffect = cfg.object("diamondEffect");
  maskEffect = cfg.object("maskEffect");
  rollerSkates = cfg.object("rollerSkates");
  // The member's present value is handed over as the fallback, so a setting that is left out keeps
  // what the class declares.
  punchSound = cfg.str("punchSound", punchSound);
  slideDuration = static_cast<float>(cfg.num("slideDuration", slideDuration));
  enemyDiffZ = static_cast<float>(cfg.num("enemyDiffZ", enemyDiffZ));
  gliderSpeed = static_cast<float>(cfg.num("gliderSpeed", gliderSpeed));
  shadowScaleMax = cfg.vec3("shadowScaleMax", shadowScaleMax);
  shadowScaleMin = cfg.vec3("shadowScaleMin", shadowScaleMin);
  shadowScalefactor = cfg.vec3("shadowScalefactor", shadowScalefactor);
  effectTimeDuration = static_cast<float>(cfg.num("effectTimeDuration", effectTimeDuration));
  if (cfg.has("upgradesDistance")) {
    std::vector<double> d = cfg.nums("upgradesDistance");
    if (d.size() != upgradesDistance.size()) {
      cfg.error("upgradesDistance", "expected 6 distances, one per upgrade level");
    } else {
      // The distances are replaced as a whole or not at all: a list of the wrong length is
      // reported and the existing values stay. Fractions are cut off, 150.9 becoming 150.
      for (size_t i = 0; i < d.size(); ++i) upgradesDistance[i] = static_cast<int>(d[i]);
    }
  }
  if (!gameObject().animation()) cfg.error("the player object needs a \"rig\" with the character's clips");
}

void PlayerController::awake() {
  playerController = this;
  audioSource = gameObject().audio();
}

void PlayerController::start() {
  // The chaser (at the start and after each stumble), the glider and the bike are built now:
  // bringing one into the run then creates nothing, as long as these last.
  if (chasingEnemy) engine::Level::prewarmTrees(*chasingEnemy, kSpareChasers);
  // The glider is one plain object: its copies go back among the spares when a flight ends,
  // so any number of flights build nothing.
  if (templateGlider) engine::Level::prewarm(*templateGlider, kSpareRides);
  if (templateBike) engine::Level::prewarmTrees(*templateBike, kSpareRides);
  gameObject().reserveChildren(2);  // the glider and the bike ride as its children
  // Written at every start and not just with the defaults, so a profile that already carries the
  // marker gets it too.
  Profile::SetInt("LiselUnlocked", 1);
  // The defaults have to be in place before ResetGameVariables, which reads the high score, the
  // e-mail text and the coins from the profile.
  if (Profile::GetInt("SetPlayerProfile") == 0) SetPlayerProfile();
  ResetGameVariables();
}

void PlayerController::onDestroy() {
  // A newer controller may have claimed the shared pointer in its awake; only the current owner
  // may clear it.
  if (playerController == this) playerController = nullptr;
}

// Sets coins, high score and all levels to their starting values, so it may run only while the
// marker still reads 0. Called on a profile in use, it would wipe the player's progress.
void PlayerController::SetPlayerProfile() {
  // A kill half-way must not leave the marker without the values it stands for.
  Profile::Batch batch;
  Profile::SetInt("SetPlayerProfile", 1);
  Profile::SetInt("Coins", 0);
  Profile::SetInt("HighScore", 0);
  Profile::SetInt("SoundState", 1);
  Profile::SetString("Email", "You can type here");
  Profile::SetInt("Me", 0);
  Profile::SetInt("GliderLevel", 0);
  Profile::SetInt("PowerMaskLevel", 0);
  Profile::SetInt("RollerSkatesLevel", 0);
  Profile::SetInt("MagnetLevel", 0);
  Profile::SetInt("SuperBikeLevel", 0);
  Profile::SetInt("PowerMaskCnt", 0);
  Profile::SetInt("SuperBikeCnt", 0);
  Profile::SetInt("UrnCnt", 0);
  Profile::SetInt("Tutorial", 1);
  Profile::SetInt("LiselUnlocked", 1);
}

// ---- Reset and start of a run ----------------------------------------------------------

void PlayerController::ResetGameVariables() {
  MissionsPack::resetMissionVariable = true;
  // Clears the request, so that update does not reset again in the next frame.
  callResetGameVariables = false;

  if (ChasingEnemyAI* chaser = ChasingEnemyAI::chasingEnemyAI) {
    ChasingEnemyAI::chasingEnemyAI = nullptr;
    destroyNow(&chaser->gameObject());
  }
  if (BikeController* bikeCtl = BikeController::bikeControllerObject) {
    BikeController::bikeControllerObject = nullptr;
    GameObject* bikeObj = &bikeCtl->gameObject();
    // The bike hangs under the character as playerBike: take the whole instance and forget it,
    // so that nothing points at the destroyed object afterwards.
    if (playerBike && (bikeObj == playerBike || bikeObj->isDescendantOf(playerBike))) {
      bikeObj = playerBike;
      playerBike = nullptr;
    }
    destroyNow(bikeObj);
  }

  // A roll left over from a lane change on the glider or bike would stay for the next run.
  gameObject().setPosition(Vec3(0, 0, 0));
  gameObject().setRotation(engine::identityQuat());
  // Holds the character's animation, not the character. It stays null when the object has none,
  // which is why the methods below test it before playing a clip.
  player = gameObject().animation();

  CameraScript::restartCamera = true;

  startGame = false;
  reviving = false;
  if (player) player->play("alert_startscreen");
  playerRun = false;
  playerLookBack = false;
  lane = Lane::Center;
  state = CharacterState::StartCutscene;

  stumble = fallBack = fallFront = fallStumble = vehicleHit = enemyHit = false;
  timeSinceStumble = 0;
  // The chaser counts as chasing from the outset. The countdown that ends the chase needs
  // playerRun as well, and StartLookBack stamps the time in the same step that sets it.
  enemyChasing = true;
  changeLaneToLeft = changeLaneToRight = changingLane = false;
  touchJump = touchSlide = touchLeft = touchRight = touchAttack = false;

  positionWhenGliderActivated = positionWhenBoostActivated = positionWhenBikeActivated = 0;
  positionWhenMagnetActivated = positionWhenSkatesActivated = 0;
  timeSinceDiamondActivated = 0;
  diamondActivated = magnetActivated = skatesActivated = gliderActivated = boostActivated = false;
  boost = glider = bike = skates = bikeActivated = false;

  fallInPit = playerDied = hidePowerButtons = endCutscene = false;
  // These statics belong to the class and outlive the chaser destroyed above, so they have to be
  // cleared by hand.
  ChasingEnemyAI::enemyCapture = false;
  ChasingEnemyAI::changeLane = false;
  AnimationPlayCount = 0;

  // Must be nonzero, because SpeedModifier leaves 0 alone and a run left while paused would pass
  // its stop on to the next one. The 1 lasts until SpeedModifier replaces it with 3 * speedFactor.
  GameScript::gameSpeed = 1;
  engine::Time::setTimeScale(1);

  // Skates and mask effect are only hidden, since they are objects named in the settings and used
  // again; the glider below is a copy made for a flight and is removed.
  setRenderers(rollerSkates, false);
  setRenderers(maskEffect, false);
  if (playerGlider) {
    GameObject* g = playerGlider;
    playerGlider = nullptr;
    destroyNow(g);
  }
  // A run left during the glider, its fall or its landing never reaches the landing's end,
  // which alone brings the punch button back: the next run would have none.
  if (GuiButtonManager::guiButtonManager) GuiButtonManager::guiButtonManager->punchButtonInScreen();

  GameScript::highestRunningScore = Profile::GetInt("HighScore");
  Profile::ReadString("Email", GameScript::emailString);

  if (shadow) {
    shadow->setRendererEnabled(true);
    // A run left in the middle of a jump ends with a shrunken shadow. It gets its full size at
    // once here instead of growing back step by step on the start screen.
    shadow->setLocalScale(shadowScaleMax);
  }

  GetUpgrades();

  GameScript::totalCoins = Profile::GetInt("Coins");

  // A run restarted from the pause page starts without the play button.
  if (wasRestarted) startGame = true;

  if (player) player->play("alert_startscreen");
  state = CharacterState::StartCutscene;
}

void PlayerController::StartGame() {
  // Cleared before anything else, so that one request begins one run.
  startGame = false;
  ++runsStarted;
  // This call belongs before the reseeding and the road layout, and runStarted after them; keep
  // the pair around that block.
  DailyRun::runStarting();
  GameScript::streetSeed = 0;
  // reseedForRun stands first so that it is called at every start, whatever the other two tests
  // say. The road is laid again only when it returns true and both the track and the engine exist.
  if (engine::Engine::reseedForRun() && GameScript::gameScript && engine::Engine::current())
    GameScript::gameScript->layRoadForRun(engine::Engine::current()->seed());
  DailyRun::runStarted();
  setListenerVolume(1);
  GetUpgrades();
  // The character stands at the origin and runs towards positive z, so -430 puts the chaser behind
  // it, in the right lane.
  if (chasingEnemy) engine::Level::instantiate(*chasingEnemy, Vec3(laneRightX, 0, -430), engine::identityQuat());
  // Set after the chaser is created, so that this value stands whatever the new object wrote to
  // the shared state while it was being built.
  ChasingEnemyAI::state = ChaserState::Appear;
  if (CameraScript::audioSource && !CameraScript::audioSource->isPlaying()) CameraScript::audioSource->play();
}

// ---- Per-frame driver -----------------------------------------------------------------------

void PlayerController::update() {
  // The reset goes before the start because it can raise startGame itself: with wasRestarted set,
  // both happen in this one frame and the play button is not needed.
  if (callResetGameVariables) ResetGameVariables();
  if (startGame) StartGame();
  SpeedModifier();
  if (!playerDied) {
    UserInput();
    // A lane change under way holds still while the game is paused.
    if (!GuiButtonManager::pauseEnabled) {
      // MoveLeft and MoveRight each clear the other's flag, so only one direction is under way at
      // a time.
      if (changeLaneToLeft) MovingLeft();
      else if (changeLaneToRight) MovingRight();
    }
  }
  // Kept outside the playerDied test, so that a revive request is met while the character is dead.
  if (revive) PlayerRevive();
  UpdateUpgrades();
  // Comes after the lane step, so that the playerX it publishes includes this frame's sideways
  // movement.
  UpdatePlayer();
  UpdateEffects();
}

void PlayerController::SpeedModifier() {
  // The run, fall and lane speeds follow from this one factor and are written anew each frame, so
  // setting them elsewhere has no lasting effect. They are distances per update, not per second: a
  // factor of 1.2 gives 3.6 forward and 2.4 sideways.
  const float f = GameScript::speedFactor;
  // A stopped run stays stopped: 0 is the stop signal.
  if (GameScript::gameSpeed != 0) GameScript::gameSpeed = 3 * f;
  fallSpeed = 4 * f;
  laneChangingSpeed = 2 * f;
  GameScript::maxGameSpeed = 3 * f;
  CameraScript::laneChangingSpeed = 1.5f * f;
  CameraScript::rotateSpeed = 2;
}

void PlayerController::UpdatePlayer() {
  GameObject& me = gameObject();
  // Undoes what SpeedModifier set earlier in the frame. As that method never raises a speed of 0,
  // the end of the pause alone does not move the character again; gameSpeed has to be given a
  // nonzero value as well.
  if (GuiButtonManager::pauseEnabled) GameScript::gameSpeed = 0;

  if (playerRun) {
    // Along the character's own axis. The tilt given on the glider and the bike turns about z, so
    // it does not bend the way forward.
    me.translate(Vec3(0, 0, GameScript::gameSpeed), GameObject::Space::Self);
    CountDistance();
  }

  Vec3 p = me.position();
  // Taken after the forward step and before the height clamp. FallStep and the landing aim at
  // these values later in the same frame, so an older z would pull the character back.
  playerX = p.x;
  playerY = p.y;
  playerZ = p.z;

  // In spite of its name timeSinceStumble holds a moment, not a span: stamped at 40 with an
  // enemyChasingTime of 5, this fires once the clock passes 45. The test for Disappear keeps it
  // from firing again in every later frame.
  if (enemyChasing && playerRun && engine::Time::time() > timeSinceStumble + enemyChasingTime &&
      ChasingEnemyAI::state != ChaserState::Disappear) {
    ChasingEnemyAI::state = ChaserState::Disappear;
    // Only plain running looks back: the clip would cut a jump, a roll or a punch short.
    if (state == CharacterState::Run && player) player->play("run_lookingback");
  }

  p = me.position();
  double y = keepsHeight(state) ? std::clamp(p.y, 0.0, static_cast<double>(GliderHeight)) : 0.0;
  // Done before StateStep, so a state may still move the character after the clamp; FallStep
  // therefore corrects its own overshoot.
  if (y != p.y) me.setPosition(Vec3(p.x, y, p.z));

  StateStep();
}

// Turns travel into score in steps of 10 and carries the remainder over. At a speed of 3 the sum
// reads 12 in the fourth frame, which adds one to the distance and 10 to the score and leaves 2.
// One step is taken per call, so the count keeps up while gameSpeed is at most 10.
void PlayerController::CountDistance() {
  distanceStep += GameScript::gameSpeed;
  if (distanceStep > 10) {
    GameScript::currentDistanceTravelled += 1;
    // Skates are tested first, so they decide when the bike flag is set too: 20 points a step with
    // skates, 30 with the bike alone, otherwise 10.
    int m = skatesActivated ? 2 : (bikeActivated ? 3 : 1);
    GameScript::currentRunningScore += 10 * m;
    distanceStep -= 10;
  }
}

// Without an animation the answer is true, so code waiting for a clip to end carries on instead of
// waiting for ever.
bool PlayerController::clipStopped(const char* clip) const { return !player || !player->isPlaying(clip); }

// ---- State machine ------------------------------------------------------------------------

void PlayerController::StateStep() {
  // A state is left by calling an entry method, often PlayerRun once the clip has stopped. While
  // gameSpeed is 0 that call changes nothing, and the same step simply asks again in the next
  // frame.
  if (!player) return;
  // Only a jump keeps the shadow shrunk: whatever cut the jump short lets it grow back.
  if (!isJumping(state) && shadow && shadow->localScale().x < shadowScaleMax.x) {
    // Size is judged by x alone. A step that would pass the full size is replaced by it, so the
    // shadow ends exactly at shadowScaleMax.
    Vec3 s = shadow->localScale() + shadowScalefactor;
    shadow->setLocalScale(s.x > shadowScaleMax.x ? shadowScaleMax : s);
  }
  switch (state) {
    case CharacterState::Run:
      // Starts the loop only when nothing is playing, which lets the lane change and look-back
      // clips finish first.
      if (!player->isPlayingAny()) player->play("run");
      if (shadow) shadow->setRendererEnabled(true);
      // Set in every frame, so the clip drops back to normal speed by itself once the boost is
      // over.
      player->setSpeed("run", boostActivated ? 2.0f : 1.0f);
      player->setSpeed("skate", 1.5f);
      break;
    case CharacterState::Jump:
      JumpStep("jump");
      break;
    case CharacterState::JumpRotate:
      JumpStep("jump_rotate");
      break;
    case CharacterState::Fall:
      FallStep();
      break;
    case CharacterState::Land:
      if (!GuiButtonManager::pauseEnabled) {
        GameObject& me = gameObject();
        // Covers 3 % of the remaining height per frame: from 10 to 9.7, then to about 9.41. That
        // alone never quite reaches the road; the change to Run does, as UpdatePlayer holds that
        // state at y = 0.
        me.setPosition(engine::lerp(me.position(), Vec3(playerX, 0, playerZ), 0.03));
      }
      if (clipStopped("glider_jump_to_run")) {
        PlayerRun();
        // PlayerRun may have refused because the run is stopped. Testing the state makes sure the
        // buttons come back when the landing has really ended, not in each frame spent waiting.
        if (state == CharacterState::Run) LandingEnded();
      }
      break;
    case CharacterState::SlideLoop:
      // Ends at a set time within the clip and not when the clip runs out, so slideDuration can
      // shorten the slide.
      if (player->time("slide") >= slideDuration) PlayerRun();
      break;
    case CharacterState::Roll:
      player->setSpeed("roll", 1.5f);
      if (clipStopped("roll")) PlayerRun();
      break;
    case CharacterState::Stumble:
      break;
    case CharacterState::FallBack:
      FallBackStep();
      break;
    case CharacterState::FallFront:
      FallFrontStep();
      break;
    case CharacterState::FallStumble:
      FallStumbleStep();
      break;
    case CharacterState::FallInPit:
      FallInPitStep();
      break;
    case CharacterState::VehicleHit:
      VehicleHitStep();
      break;
    case CharacterState::EnemyHit:
      EnemyHitStep();
      break;
    case CharacterState::Glider:
      GliderStep();
      break;
    case CharacterState::Punch:
      if (clipStopped("punch")) PlayerRun();
      break;
    case CharacterState::Bike:
      BikeStep();
      break;
    case CharacterState::EndCutscene:
      EndCutsceneStep();
      break;
    case CharacterState::StartCutscene:
      StartScreenStep();
      break;
    case CharacterState::StartLookBack:
      // The run proper begins when the opening clip is over: playerRun lets UpdatePlayer move the
      // character forward, and the time stamp starts the countdown that ends the chase.
      if (!player->isPlayingAny()) {
        player->play("run");
        state = CharacterState::Run;
        playerRun = true;
        timeSinceStumble = engine::Time::time();
      }
      break;
  }
}

void PlayerController::FallStep() {
  if (GuiButtonManager::pauseEnabled) return;
  GameObject& me = gameObject();
  // Towards the x of the lane the character lands in (the centre, unless a lane change was
  // started during the fall).
  const double x = laneX(lane);
  // Closes a quarter of the sideways gap per frame: with the lane at 0, an x of 40 becomes 30,
  // then 22.5. During a lane change x is left alone, because MovingLeft or MovingRight is steering
  // it and the two would pull against each other.
  me.setPosition(engine::lerp(me.position(), Vec3(changingLane ? me.position().x : x, playerY, playerZ), 0.25));
  me.translate(Vec3(0, -fallSpeed, 0), GameObject::Space::Self);
  const Vec3 p = me.position();
  if (p.y <= 0) {
    // Down on the ground, on its lane: the fall's last step must not sink below the road, and
    // lane and x must agree, or the next lane change would start from between two lanes.
    me.setPosition(Vec3(changingLane ? p.x : x, 0, p.z));
    PlayerLand();
    if (shadow) shadow->setRendererEnabled(true);
  }
}

// Runs when the landing clip ends and also from the jump, punch, roll and slide entries when they
// cut a landing short. Any new way out of Land has to call it too, or the punch button stays away.
void PlayerController::LandingEnded() {
  if (GuiButtonManager::guiButtonManager) GuiButtonManager::guiButtonManager->punchButtonInScreen();
  RestorePowerButtons();
}

void PlayerController::RestorePowerButtons() {
  // The HUD's mask and bike buttons stay off while any of the glider, the mask or the bike lasts.
  hidePowerButtons = gliderActivated || boostActivated || bikeActivated;
}

double PlayerController::laneX(Lane l) {
  switch (l) {
    case Lane::Right:
      return laneRightX;
    case Lane::Left:
      return laneLeftX;
    case Lane::Center:
      break;
  }
  return laneCenterX;
}

// Serves both jumps, which differ here only in their clip. The height comes from that clip, so
// nothing in this step moves the character.
void PlayerController::JumpStep(const char* clip) {
  player->setSpeed(clip, 1.5f);
  // The shadow follows the clip while it plays: it shrinks on the way up and grows back
  // once the clip is past 0.6 s, when the camera is also asked to settle.
  if (player->isPlaying(clip)) {
    const bool descending = player->time(clip) > 0.6f;
    if (descending) CameraScript::resetCameraY = true;
    if (shadow) {
      Vec3 s = shadow->localScale();
      if (descending && s.x < shadowScaleMax.x) shadow->setLocalScale(s + shadowScalefactor);
      else if (!descending && s.x > shadowScaleMin.x) shadow->setLocalScale(s - shadowScalefactor);
    }
  }
  if (clipStopped(clip)) PlayerRun();
}

void PlayerController::StartScreenStep() {
  if (player->isPlaying("run")) {
    setRenderers(maskEffect, false);
    player->play("alert_startscreen");
  }
  // The signal to leave the start screen. It is tested before the idle clips, so the character
  // sets off at once without waiting for the current one to finish.
  if (playerLookBack) {
    player->play("alert_startscreen_to_run");
    state = CharacterState::StartLookBack;
  } else if (!player->isPlayingAny()) {
    // Counts the clips that have ended. The fifth is followed by the first variation and the tenth
    // by the second, which also sets the count back to 0, so the pattern repeats every ten clips.
    AnimationPlayCount += 1;
    if (AnimationPlayCount == 5) {
      player->play("alert_startscreen_idle_op_1");
    } else if (AnimationPlayCount == 10) {
      player->play("alert_startscreen_idle_op_2");
      AnimationPlayCount = 0;
    } else {
      player->play("alert_startscreen");
    }
  }
  // Repeated each frame, so that the run starts from the origin whatever the waiting clips did to
  // the position.
  gameObject().setPosition(Vec3(0, 0, 0));
}

// ---- Entering states ------------------------------------------------------------------------

void PlayerController::PlayerRun() {
  if (GameScript::gameSpeed == 0) return;  // stopped: try again next frame
  state = CharacterState::Run;
  if (!player) return;
  // A lane change outranks skating, and its stumble form outranks the plain one. A jump or roll
  // that ends half-way between lanes therefore goes on with the sidestep clip and not with the
  // plain run.
  if (changeLaneToLeft && stumble) player->play("stumble_left");
  else if (changeLaneToLeft) player->play("run_left");
  else if (changeLaneToRight && stumble) player->play("stumble_right");
  else if (changeLaneToRight) player->play("run_right");
  else if (skatesActivated) player->play("skate");
  else player->play("run");
}

void PlayerController::PlayerJump() {
  // Has to come before the new state is set, since the test needs the old one.
  if (state == CharacterState::Land) LandingEnded();
  state = CharacterState::Jump;
  if (player) player->play("jump");
  playerJumpFlag = false;
}

void PlayerController::PlayerJumpRotate() {
  if (state == CharacterState::Land) LandingEnded();
  state = CharacterState::JumpRotate;
  if (player) player->play("jump_rotate");
  // Records which jump came last: true after this one, false after PlayerJump.
  playerJumpFlag = true;
}

void PlayerController::PlayerPunch() {
  if (state == CharacterState::Land) LandingEnded();
  state = CharacterState::Punch;
  if (player) player->play("punch");
}

void PlayerController::PlayerRoll() {
  if (state == CharacterState::Land) LandingEnded();
  state = CharacterState::Roll;
  if (player) player->play("roll");
  // Counted on entry, so a roll that is cut short counts too. During a lane change lane already
  // names the destination, and that is the lane reported.
  MissionsPack::countRoll(lane == Lane::Left);
}

void PlayerController::PlayerSlideLoop() {
  if (state == CharacterState::Land) LandingEnded();
  if (player) player->play("slide");
  state = CharacterState::SlideLoop;
}

// First of two stages: FallStep brings the character down to the road and calls PlayerLand, and
// the Land state then leads back to running.
void PlayerController::PlayerFall() {
  if (player) player->play("glider_jump_pose");
  state = CharacterState::Fall;
}

void PlayerController::PlayerLand() {
  if (player) player->play("glider_jump_to_run");
  state = CharacterState::Land;
}

// ---- Lane changes ---------------------------------------------------------------------------

void PlayerController::MoveRight() {
  // Any lane other than the centre leads to the centre, so the caller must make sure there is a
  // lane to the right. Called in the right lane, this would aim at the centre while moving right,
  // and MovingRight would take the target as reached and jump there.
  if (lane == Lane::Center) {
    lane = Lane::Right;
    tempLaneX = laneRightX;
  } else {
    lane = Lane::Center;
    tempLaneX = laneCenterX;
  }
  changeLaneToRight = true;
  changeLaneToLeft = false;
  // From here until arrival lane names the destination while x is still on its way; this flag
  // tells others, such as FallStep, that the two do not agree yet.
  changingLane = true;
  // A running character gets its sidestep clip now. On the glider or bike it tilts instead, and
  // MovingRight levels it on arrival. In the other states it drifts across while the current clip
  // plays on.
  if (state == CharacterState::Run) PlayerRun();
  else if (state == CharacterState::Glider || state == CharacterState::Bike)
    gameObject().rotate(Vec3(0, 0, -gliderDrift), GameObject::Space::Self);
}

void PlayerController::MoveLeft() {
  // Also turns a change around. Half-way from the centre to the right lane already holds Right, so
  // the new target is the centre and the character heads back from where it is. As with MoveRight,
  // the caller checks that a lane exists on this side.
  if (lane == Lane::Center) {
    lane = Lane::Left;
    tempLaneX = laneLeftX;
  } else {
    lane = Lane::Center;
    tempLaneX = laneCenterX;
  }
  changeLaneToLeft = true;
  changeLaneToRight = false;
  changingLane = true;
  if (state == CharacterState::Run) PlayerRun();
  else if (state == CharacterState::Glider || state == CharacterState::Bike)
    gameObject().rotate(Vec3(0, 0, gliderDrift), GameObject::Space::Self);
}

void PlayerController::MovingRight() {
  GameObject& me = gameObject();
  // In world space, because a step along the tilted character's own axis would also lift or lower
  // it.
  me.translate(Vec3(laneChangingSpeed, 0, 0), GameObject::Space::World);
  Vec3 p = me.position();
  if (p.x >= tempLaneX) {
    // Arrival snaps to the exact lane. With a step of 2 and a target of 25, x goes from 24 to 26
    // and is set to 25; without this, each change would leave its overshoot to the next.
    me.setPosition(Vec3(tempLaneX, p.y, p.z));
    changeLaneToRight = false;
    changingLane = false;
    // Levels the character completely instead of undoing one tilt, so tilts left by quick changes
    // of direction go as well.
    if (state == CharacterState::Glider || state == CharacterState::Bike) me.setRotation(engine::identityQuat());
  }
}

void PlayerController::MovingLeft() {
  GameObject& me = gameObject();
  me.translate(Vec3(-laneChangingSpeed, 0, 0), GameObject::Space::World);
  Vec3 p = me.position();
  // Mirror of the test in MovingRight: the sign of the step and the comparison belong together,
  // and turning only one of them would end the move at once or never.
  if (p.x <= tempLaneX) {
    me.setPosition(Vec3(tempLaneX, p.y, p.z));
    changeLaneToLeft = false;
    changingLane = false;
    if (state == CharacterState::Glider || state == CharacterState::Bike) me.setRotation(engine::identityQuat());
  }
}

}  // namespace velmora
