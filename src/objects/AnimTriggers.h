#pragma once
// The collision reactions of the character: every contact of its collider is judged by the
// touched object's name, the lane it stands in and what the character is doing. The result is
// a stop of the run with a crash request for the character's crash code, a push back into the
// lane the character came from, a knocked-down goon, or a tutorial stop.
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Registry.h"
#include "runner/PlayerController.h"

namespace engine {
class AudioSource;
}

namespace velmora {

class AnimTriggers : public engine::Component {
 public:
  // Collider names of the game data.
  static constexpr const char* TRUCK_SLIDE = "truckSlide";
  static constexpr const char* OVERHANG = "OverHang";
  static constexpr const char* TRUCK_JUMP = "truckJump";
  static constexpr const char* BUS = "bus";
  static constexpr const char* CAR = "car";
  static constexpr const char* NEWS_VAN = "NewsVan";
  static constexpr const char* GARBAGE_BIN = "GarbageBin";
  static constexpr const char* MANHOLE = "ManHole";
  static constexpr const char* PARKED_TRUCK = "ParkedTruck";
  static constexpr const char* ROAD_BLOCK = "RoadBlock";
  static constexpr const char* SHOPING_KART = "ShopingKart";
  static constexpr const char* GATE_03 = "gate_03_2";
  static constexpr const char* GATE_04 = "gate_02_collider";
  static constexpr const char* TUT_RIGHT = "TutorialColliderRight";
  static constexpr const char* TUT_LEFT = "TutorialColliderLeft";
  static constexpr const char* TUT_JUMP = "TutorialColliderJump";
  static constexpr const char* TUT_ROLL = "TutorialColliderRoll";
  static constexpr const char* TUT_PUNCH = "TutorialColliderPunch";
  static constexpr const char* ATTACKING_ENEMY = "AttackingEnemy(Clone)";
  static constexpr const char* ATTACKING_ENEMY1 = "AttackingEnemy";

  // The tutorial's progress: the collider name of the current step, and completion.
  static inline std::string currenTutorialState;
  static inline bool tutorialComplete = false;

  // How a touched object is treated, by its name.
  enum class Group { SlideUnder, JumpOver, Bus, Car, Other, Goon, Pit, Tutorial, Unknown };
  static Group groupOf(std::string_view name);

  PlayerController* playerController = nullptr;
  Lane ObstacleLane = Lane::Right;  // lane of the object last hit
  std::string punchSound;
  engine::AudioSource* audioSource = nullptr;

  void configure(const engine::ComponentConfig& cfg) override;
  void start() override;
  void onContact(engine::GameObject& other) override;
  void onTriggerEnter(engine::GameObject& other) override;

  // The whole judgement of one contact with an object of that name at that world position.
  void React(const std::string& name, const engine::Vec3& otherPosition);

 private:
  void FallBack();
  void FallFront();
  void VehicleHit();
  void PushBack();
  void AfterPush();
  void LaneRuleA(const std::string& name);
  void LaneRuleB();
  void LaneRuleC(const std::string& name);
  void GoonRule();
  void TutorialStop(const std::string& name);
  void SetLaneStrict(double x);
  void SetLaneWithMargin(double x);
};

}  // namespace velmora
