/*
 * Turns a contact of the character's collider into one outcome. The engine callbacks hand the
 * touched object's name and position to React, which first drops contacts the character's
 * condition makes harmless, then sorts the name into a group. For vehicles, other obstacles and
 * goons it works out ObstacleLane before a lane rule compares that with PC::lane, so the order of
 * those two calls matters. Outcomes are mostly written to static fields of PlayerController,
 * GameScript, GuiButtonManager and AttackingEnemyAI, for other code to act on.
 */
#include "objects/AnimTriggers.h"

#include <string>
#include <unordered_map>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "objects/AttackingEnemyAI.h"
#include "screens/GuiButtonManager.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using PC = PlayerController;
using Group = AnimTriggers::Group;

VELMORA_COMPONENT(AnimTriggers);
VELMORA_STATIC(AnimTriggers, currenTutorialState);
// Room for the longest collider name it is given, so that setting it in a frame allocates nothing.
static const bool kTutorialStateRoom = (AnimTriggers::currenTutorialState.reserve(48), true);
VELMORA_STATIC(AnimTriggers, tutorialComplete);

namespace {

constexpr double kLaneMargin = 5;  // an object within this of the centre line stands in the centre lane

}  // namespace

// The whole name must match, case included: "bus" is found, "Bus" is not. A name missing from the
// table becomes Unknown, which React treats as a crash, so a new harmless collider needs an entry
// and a case of its own.
Group AnimTriggers::groupOf(std::string_view name) {
  // Built on first use and kept for the program's life: it never changes.
  static const std::unordered_map<std::string_view, Group> table = {
      {TRUCK_SLIDE, Group::SlideUnder}, {OVERHANG, Group::SlideUnder},   {TRUCK_JUMP, Group::JumpOver},
      {BUS, Group::Bus},                {PARKED_TRUCK, Group::Bus},      {CAR, Group::Car},
      {NEWS_VAN, Group::Other},         {GATE_03, Group::Other},         {GATE_04, Group::Other},
      {ROAD_BLOCK, Group::Other},       {GARBAGE_BIN, Group::Other},     {SHOPING_KART, Group::Other},
      {ATTACKING_ENEMY, Group::Goon},   {ATTACKING_ENEMY1, Group::Goon}, {MANHOLE, Group::Pit},
      {TUT_RIGHT, Group::Tutorial},     {TUT_LEFT, Group::Tutorial},     {TUT_JUMP, Group::Tutorial},
      {TUT_ROLL, Group::Tutorial},      {TUT_PUNCH, Group::Tutorial},
  };
  auto it = table.find(name);
  return it == table.end() ? Group::Unknown : it->second;
}

void AnimTriggers::configure(const engine::ComponentConfig& cfg) { punchSound = cfg.str("punchSound", punchSound); }

void AnimTriggers::start() {
  groupOf("");  // the table is built now, at level load, not at the first contact of a run
  playerController = gameObject().get<PlayerController>();
  audioSource = gameObject().audio();
}

void AnimTriggers::onContact(GameObject& other) { React(other.name(), other.position()); }

// Pick-ups and other triggers are not obstacles; only the tutorial's markers may be triggers.
void AnimTriggers::onTriggerEnter(GameObject& other) {
  // Calling React for another group here would make an unlisted trigger, a pick-up for instance,
  // throw the character back as Unknown.
  if (groupOf(other.name()) == Group::Tutorial) React(other.name(), other.position());
}

void AnimTriggers::React(const std::string& name, const engine::Vec3& otherPosition) {
  // In these states a contact has no effect at all, not even at a pit or a tutorial marker.
  switch (PC::state) {
    case CharacterState::Fall:
    case CharacterState::Land:
    case CharacterState::Glider:
    case CharacterState::EndCutscene:
    case CharacterState::StartCutscene:
      return;
    default:
      break;
  }
  // A crash is already being played out or undone, so a further contact must not raise a second
  // request.
  if (PC::playerDied || PC::reviving) return;
  const double x = otherPosition.x;
  // Returning ahead of the switch lets a boosted character pass through everything, pits and
  // tutorial markers included.
  if (PC::boostActivated) return;

  // The bike takes the first crash into anything but a goon.
  if (PC::bikeActivated && name.find("AttackingEnemy") == std::string::npos) {
    // The contact is used up here: a pit or tutorial marker touched on the bike costs the bike and
    // does nothing else.
    if (playerController) playerController->DestroyBike();
    GameScript::callReplacePathsForPowers = true;
    return;
  }

  switch (groupOf(name)) {
    case Group::SlideUnder:
      // Sliding or rolling is the one way through; a jump into the same collider is a crash.
      if (PC::state != CharacterState::SlideLoop && PC::state != CharacterState::Roll) FallBack();
      break;
    case Group::JumpOver:
      // No state is checked, because a jump that clears the collider makes no contact.
      FallBack();
      break;
    case Group::Bus:
      SetLaneStrict(x);
      LaneRuleA(name);
      break;
    case Group::Car:
      SetLaneWithMargin(x);
      LaneRuleB();
      break;
    case Group::Other:
      SetLaneWithMargin(x);
      LaneRuleC(name);
      break;
    case Group::Goon:
      SetLaneWithMargin(x);
      GoonRule();
      break;
    case Group::Pit:
      // The position is stored for the fall into the pit; no lane is compared, so touching the
      // collider is enough.
      PC::pitPosition = otherPosition;
      GameScript::gameSpeed = 0;
      PC::fallInPit = true;
      break;
    case Group::Tutorial:
      TutorialStop(name);
      break;
    case Group::Unknown:
      FallBack();
      break;
  }
}

// An x equal to laneCenterX sets nothing and ObstacleLane keeps its earlier value. LaneRuleA does
// not depend on it for a character steady in the centre lane.
void AnimTriggers::SetLaneStrict(double x) {
  if (x < PC::laneCenterX) ObstacleLane = Lane::Left;
  else if (x > PC::laneCenterX) ObstacleLane = Lane::Right;
}

// With laneCenterX at 0, an x of 5 or -5 is still Center, while 6 is Right and -6 is Left.
void AnimTriggers::SetLaneWithMargin(double x) {
  if (x < PC::laneCenterX - kLaneMargin) ObstacleLane = Lane::Left;
  else if (x > PC::laneCenterX + kLaneMargin) ObstacleLane = Lane::Right;
  else ObstacleLane = Lane::Center;
}

// Only a request: the run stops here and the flag tells the character's code which crash to play.
// FallFront and VehicleHit work the same way with their own flags.
void AnimTriggers::FallBack() {
  GameScript::gameSpeed = 0;
  PC::fallBack = true;
}

void AnimTriggers::FallFront() {
  GameScript::gameSpeed = 0;
  PC::fallFront = true;
}

void AnimTriggers::VehicleHit() {
  GameScript::gameSpeed = 0;
  PC::vehicleHit = true;
}

// Back into the lane the character came from; without a lane change nothing happens.
void AnimTriggers::PushBack() {
  if (PC::changeLaneToLeft) {
    if (playerController) playerController->MoveRight();
  } else if (PC::changeLaneToRight) {
    if (playerController) playerController->MoveLeft();
  } else {
    return;
  }
  AfterPush();
}

// A side knock is a stumble, or a fall when the chasing enemy is already on the character.
void AnimTriggers::AfterPush() {
  // Only the fall stops the run; after a plain stumble gameSpeed is left alone and the character
  // runs on.
  if (PC::enemyChasing) {
    GameScript::gameSpeed = 0;
    PC::fallStumble = true;
  } else {
    PC::stumble = true;
  }
}

void AnimTriggers::LaneRuleA(const std::string& name) {
  bool hit = false;
  // During a lane change only a move out of the centre towards the obstacle's side is a side
  // knock. Changing right with PC::lane at Center and a bus on the right gives MoveLeft and a
  // stumble; other combinations crash.
  if (PC::changingLane) {
    if (PC::changeLaneToRight && ObstacleLane == Lane::Right && PC::lane == Lane::Center) {
      if (playerController) playerController->MoveLeft();
      AfterPush();
    } else if (PC::changeLaneToLeft && ObstacleLane == Lane::Left && PC::lane == Lane::Center) {
      if (playerController) playerController->MoveRight();
      AfterPush();
    } else {
      hit = true;
    }
  } else {
    // A character steady in the centre lane is hit whatever ObstacleLane says; in a side lane the
    // lanes must agree.
    hit = PC::lane == ObstacleLane || PC::lane == Lane::Center;
  }
  if (!hit) return;
  GameScript::gameSpeed = 0;
  if (name == BUS) PC::vehicleHit = true;
  else PC::fallBack = true;
}

// A steady character in another lane than the car is left alone. During a change, equal lanes mean
// a push back and different lanes a full hit.
void AnimTriggers::LaneRuleB() {
  if (PC::changingLane) {
    if (PC::lane == ObstacleLane) PushBack();
    else VehicleHit();
  } else if (PC::lane == ObstacleLane) {
    VehicleHit();
  }
}

void AnimTriggers::LaneRuleC(const std::string& name) {
  if (PC::changingLane) {
    if (PC::lane == ObstacleLane) PushBack();
    else FallBack();
    return;
  }
  // Brushing an obstacle of a neighbouring lane without changing lane has no effect.
  if (PC::lane != ObstacleLane) return;
  if (name == GATE_04 || name == GATE_03) FallFront();
  else FallBack();
}

void AnimTriggers::GoonRule() {
  if (PC::lane != ObstacleLane) return;
  // Played before the outcome is known, so a punch that lands and a blow that is taken sound
  // alike.
  if (audioSource && !punchSound.empty()) audioSource->playOneShot(punchSound);
  if (PC::state == CharacterState::Punch || PC::bikeActivated) {
    // One flag shared by all goons: the one in its Attack state takes it in its next step and
    // clears it. gameSpeed is untouched, so the run goes on.
    AttackingEnemyAI::enemyDie = true;
    GameScript::currentEnemiesHit += 1;
    MissionsPack::countGoonKnockedDown();
  } else {
    GameScript::gameSpeed = 0;
    PC::enemyHit = true;
  }
}

void AnimTriggers::TutorialStop(const std::string& name) {
  // Any marker stops the run, but pauseEnabled is raised only by the marker of the current step.
  // BegningTutorialScript reads the flag below to show its hint.
  if (name == currenTutorialState) GuiButtonManager::pauseEnabled = true;
  GuiButtonManager::pausedDueToCollisionWithTutorial = true;
  engine::Time::setTimeScale(0);
  GameScript::gameSpeed = 0;
}

}  // namespace velmora
