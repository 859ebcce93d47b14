#include "objects/ObstacleScript.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using PC = PlayerController;
using Kind = ObstacleScript::Obstacles;

VELMORA_COMPONENT(ObstacleScript);

namespace {

constexpr double kTruckWakeDistance = 375;  // trucks start once the character is this close
constexpr double kAutoWakeDistance = 225;
constexpr double kDriveAhead = 600;  // cars, vans and buses drive while this far ahead or less
constexpr double kPassedBy = 5;      // counted as passed once the character is this far beyond

}  // namespace

std::optional<Kind> ObstacleScript::kindForName(std::string_view name) {
  if (name == "truckJump") return Kind::TruckJump;
  if (name == "truckSlide") return Kind::TruckSlide;
  if (name == "car") return Kind::Car;
  if (name == "bus") return Kind::Bus;
  if (name == "NewsVan") return Kind::NewsWan;
  if (name == "auto" || name == "Auto") return Kind::Auto;
  return std::nullopt;
}

void ObstacleScript::Drive(GameObject& o, double s) { o.translate(o.forward() * s, GameObject::Space::Self); }

void ObstacleScript::configure(const engine::ComponentConfig& cfg) {
  // The kind by name ("Bus", ...) or number; without it, by the object's name.
  const engine::Json* kind = cfg.raw("obstacleType");
  if (!kind) {
    if (auto k = kindForName(cfg.owner().name())) obstacleType = *k;
    else cfg.error("obstacleType", "missing, and the object's name is not a driving vehicle's");
    return;
  }
  const auto& names = engine::EnumNames<Obstacles>::names();
  int k = -1;
  if (kind->is_string()) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == kind->get<std::string>()) k = static_cast<int>(i);
  } else if (kind->is_number_integer()) {
    k = kind->get<int>();
  }
  if (k < 0 || k >= static_cast<int>(names.size()))
    cfg.error("obstacleType", "expected one of TruckJump, TruckSlide, Car, Bus, NewsWan, Auto");
  else
    obstacleType = static_cast<Obstacles>(k);
}

void ObstacleScript::start() {
  GameObject& me = gameObject();
  if (me.parent()) nextPointObject = me.parent()->getInParent<PathObject>();
  localPositionOnStart = me.localPosition();
}

void ObstacleScript::update() {
  GameObject& me = gameObject();
  position = me.position();

  // A vehicle without a piece behaves as if its piece were always on the road.
  const bool onRoad = !nextPointObject || nextPointObject->activated;
  if (!onRoad && !stateReset) {
    stateReset = true;
    me.setLocalPosition(localPositionOnStart);
    // Counted once each time its piece is laid on the road, not once for good: the road
    // reuses a handful of vehicles, too few for the missions that count them.
    tempMissionBool = false;
  }
  if (!(CameraScript::cameraSet && onRoad)) return;
  stateReset = false;

  const double z = position.z;
  const double speed = GameScript::gameSpeed;
  switch (obstacleType) {
    case Kind::TruckJump:
    case Kind::TruckSlide:
      if (PC::playerZ >= z - kTruckWakeDistance) Drive(me, speed / 5);
      if (obstacleType == Kind::TruckSlide && !tempMissionBool && MissionsPack::currMission == 2 &&
          MissionsPack::mission2_Trucks < MissionsPack::mission2_Trucks_Limit && PC::playerZ > z + kPassedBy) {
        tempMissionBool = true;
        ++MissionsPack::mission2_Trucks;
      }
      break;
    case Kind::Car:
    case Kind::NewsWan:
      if (z < PC::playerZ + kDriveAhead) Drive(me, 2 * speed / 3);
      break;
    case Kind::Bus:
      if (z < PC::playerZ + kDriveAhead) Drive(me, speed / 3);
      break;
    case Kind::Auto:
      if (PC::playerZ >= z - kAutoWakeDistance) {
        Drive(me, speed / 3);
        if (!tempMissionBool && MissionsPack::currMission == 3 && PC::playerZ > z + kPassedBy) {
          tempMissionBool = true;
          ++MissionsPack::mission3_Auto;
        }
      }
      break;
  }
}

}  // namespace velmora
