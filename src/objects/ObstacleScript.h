#pragma once
// A vehicle on a track piece: drives along the road when the character comes near, counts
// passed trucks and autos for the missions, and goes back to its place on the piece when the
// piece is recycled.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Registry.h"

namespace velmora {

class PathObject;

class ObstacleScript : public engine::Component {
 public:
  enum class Obstacles : int32_t { TruckJump = 0, TruckSlide = 1, Car = 2, Bus = 3, NewsWan = 4, Auto = 5 };

  Obstacles obstacleType = Obstacles::TruckJump;
  PathObject* nextPointObject = nullptr;
  bool stateReset = false;
  engine::Vec3 localPositionOnStart{0, 0, 0};
  engine::Vec3 position{0, 0, 0};  // world position read at the start of each frame
  bool tempMissionBool = false;    // counted for a mission since its piece was last laid

  void configure(const engine::ComponentConfig& cfg) override;
  void start() override;
  void update() override;

  // The kind of a driving vehicle by its object name; none for objects that stand still.
  static std::optional<Obstacles> kindForName(std::string_view name);

  // Moves along the object's forward vector by s, the displacement taken in its own axes.
  static void Drive(engine::GameObject& o, double s);
};

}  // namespace velmora

VELMORA_ENUM_NAMES(velmora::ObstacleScript::Obstacles, "TruckJump", "TruckSlide", "Car", "Bus", "NewsWan", "Auto");
