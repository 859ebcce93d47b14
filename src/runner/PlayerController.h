#pragma once
// The player character: the shared run state of the game (class-wide fields that the other
// components read and write directly), the character's state machine, its lanes, jumps,
// rolls and punches, the power-ups on the character, crashes, death, the capture cutscene
// and revival.
//
// The operations are spread over several source files by concern:
//   PlayerController.cpp  set-up, reset, start of a run, the per-frame driver, the state
//                         machine, lane changes, distance and score
//   PlayerInput.cpp       the input step (UserInput, ResetInput)
//   PlayerPowerUps.cpp    the power-up step, the flashes and the power-up operations
//   PlayerCrash.cpp       stumbles, crashes, death, the capture cutscene and revival
#include <array>
#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Registry.h"

namespace engine {
class AnimationPlayer;
class AudioSource;
class GameObject;
struct Template;
}  // namespace engine

namespace velmora {

enum class CharacterState : int32_t {
  Run = 0,
  Jump = 1,
  JumpRotate = 2,
  Fall = 3,
  Land = 4,
  SlideLoop = 5,
  Roll = 6,
  Stumble = 7,
  FallBack = 8,
  FallFront = 9,
  FallStumble = 10,
  FallInPit = 11,
  VehicleHit = 12,
  EnemyHit = 13,
  Glider = 14,
  Punch = 15,
  Bike = 16,
  EndCutscene = 17,
  StartCutscene = 18,
  StartLookBack = 19,
};

// Right is the lane at positive x.
enum class Lane : int32_t { Right = 0, Center = 1, Left = 2 };

class PlayerController : public engine::Component {
 public:
  // Copies of the chaser, glider and bike built at level load (see start()).
  static constexpr size_t kSpareChasers = 6, kSpareRides = 4;
  // ---- Lanes and movement -------------------------------------------------------------
  static inline Lane lane = Lane::Center;
  static inline float laneLeftX = -15, laneCenterX = 0, laneRightX = 15;
  static inline bool changeLaneToLeft = false, changeLaneToRight = false;
  static inline bool changingLane = false;
  static inline float laneChangingSpeed = 0.1f;  // x per frame of a lane change
  static inline float fallSpeed = 3;             // descent per frame in Fall
  static inline float GliderHeight = 80;         // height ceiling and glider flight height
  static inline float gliderDrift = 20;          // roll in degrees while changing lane on glider/bike
  // World position, copied every frame after the character moved.
  static inline double playerX = 0, playerY = 0, playerZ = 0;

  // ---- Run flow -----------------------------------------------------------------------
  static inline CharacterState state = CharacterState::Run;
  static inline bool startGame = false;
  static inline int runsStarted = 0;  // runs begun since boot (a replay marks where each began)
  static inline bool playerLookBack = false;
  static inline bool playerRun = false;
  static inline bool playerDied = false;
  static inline bool wasRestarted = false;
  static inline bool callResetGameVariables = false;
  static inline int AnimationPlayCount = 0;
  static inline bool enemyChasing = false;
  static inline float enemyChasingTime = 5;
  static inline double timeSinceStumble = 0;  // game-clock time the current chase began
  static inline bool hidePowerButtons = false;
  static inline bool reviving = false;
  static inline bool revive = false;
  static inline bool endCutscene = false;
  static inline PlayerController* playerController = nullptr;

  // ---- Requests -----------------------------------------------------------------------
  static inline bool touchJump = false, touchSlide = false, touchLeft = false, touchRight = false;
  static inline bool touchAttack = false;
  static inline bool resetInput = false;
  static inline bool fallBack = false, fallFront = false, fallStumble = false, vehicleHit = false,
                     enemyHit = false, fallInPit = false, stumble = false;
  static inline engine::Vec3 pitPosition{0, 0, 0};

  // ---- Power-ups (start positions are z values; the diamond's is a game-clock time) -----
  static inline bool magnetActivated = false;
  static inline int magnetDistance = 0;
  static inline double positionWhenMagnetActivated = 0;
  static inline bool diamondActivated = false;
  static inline int diamondDuration = 0;
  static inline double timeSinceDiamondActivated = 0;
  static inline bool skates = false, skatesActivated = false;
  static inline int skatesDistance = 0;
  static inline double positionWhenSkatesActivated = 0;
  static inline bool glider = false, gliderActivated = false;
  static inline int gliderDistance = 0;
  static inline double positionWhenGliderActivated = 0;
  static inline bool boost = false, boostActivated = false;
  static inline float boostDistance = 0;
  static inline double positionWhenBoostActivated = 0;
  static inline bool bike = false, bikeActivated = false;
  static inline float bikeDistance = 0;
  static inline double positionWhenBikeActivated = 0;
  // Pick-up flashes.
  static inline bool collectCoin = false, collectMagnet = false, collectDiamond = false;
  static inline double effectTime = 0;

  // ---- Settings from the game data ------------------------------------------------------
  const engine::Template* chasingEnemy = nullptr;
  const engine::Template* templateGlider = nullptr;
  const engine::Template* templateBike = nullptr;
  engine::GameObject* shadow = nullptr;
  engine::GameObject* coinEffect = nullptr;
  engine::GameObject* magnetEffect = nullptr;
  engine::GameObject* diamondEffect = nullptr;
  engine::GameObject* maskEffect = nullptr;
  engine::GameObject* rollerSkates = nullptr;
  std::string punchSound;

  // ---- Internal -----------------------------------------------------------------------
  engine::AnimationPlayer* player = nullptr;
  engine::AudioSource* audioSource = nullptr;
  bool playerJumpFlag = false;  // false: the next jump is a JumpRotate
  float tempLaneX = 0;
  float slideDuration = 0.4f;
  float enemyDiffZ = 30;
  float gliderSpeed = 35;
  engine::Vec3 dir{0, 0, 0};
  engine::Vec3 revivePosition{0, 0, 0};
  engine::Vec3 shadowScaleMax{1, 1, 1};
  engine::Vec3 shadowScaleMin{0.5, 0.5, 0.5};
  engine::Vec3 shadowScalefactor{0.05, 0.05, 0.05};
  float effectTimeDuration = 0.03f;
  std::array<int, 6> upgradesDistance{2000, 2800, 4000, 5200, 6400, 8000};
  float distanceStep = 0;  // movement not yet counted as distance
  double delay = 0;        // game-clock time a crash or the capture cutscene began
  engine::GameObject* playerGlider = nullptr;
  engine::GameObject* playerBike = nullptr;

  // ---- Component ----------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Set-up, reset, start, driver ---------------------------------------------------
  // Writes the first-run values, all in one transaction. Class-wide: `velmora profile set` runs
  // it too before its own write on a profile that was never started.
  static void SetPlayerProfile();
  void ResetGameVariables();
  void StartGame();
  void SpeedModifier();
  void UpdatePlayer();

  // ---- Entering states ----------------------------------------------------------------
  void PlayerRun();
  void PlayerJump();
  void PlayerJumpRotate();
  void PlayerPunch();
  void PlayerRoll();
  void PlayerSlideLoop();
  void PlayerFall();
  void PlayerLand();

  // ---- Lane changes -------------------------------------------------------------------
  void MoveLeft();
  void MoveRight();
  void MovingLeft();
  void MovingRight();

  // ---- Input step ---------------------------------------------------------------------
  void UserInput();
  void ResetInput();
  // Any crash request raised and not yet served.
  static bool CrashRequested();

  // ---- Power-ups ----------------------------------------------------------------------
  void UpdateUpgrades();
  void UpdateEffects();
  void GetUpgrades();
  void PlayerGliderOn();
  void PlayerSkatesOn();
  void PlayerMaskOn();
  void PlayerBikeOn();
  void DestroyMagnet();
  void DestroyDiamond();
  void DestroySkates();
  void DestroyMask();
  void DestroyGlider();
  void DestroyBike();
  // Per-frame steps of the power-up states, called by the state machine.
  void GliderStep();
  void BikeStep();

  // ---- Crashes, death, revival --------------------------------------------------------
  // Serves a raised stumble and the first raised crash request; true when a crash was
  // served (the power-up step then ends for this frame).
  bool ServeCrashRequests();
  void PlayerStumble();
  void PlayerFallBack();
  void PlayerFallFront();
  void PlayerFallStumble();
  void PlayerFallInPit();
  void PlayerVehicleHit();
  void PlayerEnemyHit();
  void PlayerDies();
  void PlayerEndCutscene();
  void PlayerRevive();
  void GenerateChasingEnemy(float zPositionLag);
  static void hideIngameHudScreen();
  static void callScoreScreen();
  // Per-frame steps of the crash states and the capture cutscene, called by the state machine.
  void FallBackStep();
  void FallFrontStep();
  void FallStumbleStep();
  void FallInPitStep();
  void VehicleHitStep();
  void EnemyHitStep();
  void EndCutsceneStep();

  // The landing after the glider is over, however it ended: the punch button comes back and
  // the power buttons follow the power-ups still on.
  void LandingEnded();
  void RestorePowerButtons();
  // World x of a lane.
  static double laneX(Lane l);

  // True when the animation player no longer plays that clip.
  bool clipStopped(const char* clip) const;

 private:
  void StateStep();
  void JumpStep(const char* clip);
  void FallStep();
  void StartScreenStep();
  void CountDistance();
};

}  // namespace velmora

VELMORA_ENUM_NAMES(velmora::CharacterState, "Run", "Jump", "JumpRotate", "Fall", "Land", "SlideLoop", "Roll",
                   "Stumble", "FallBack", "FallFront", "FallStumble", "FallInPit", "VehicleHit", "EnemyHit",
                   "Glider", "Punch", "Bike", "EndCutscene", "StartCutscene", "StartLookBack");
VELMORA_ENUM_NAMES(velmora::Lane, "Right", "Center", "Left");
