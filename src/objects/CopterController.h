#pragma once
// A helicopter on a track piece: comes down as the character approaches, drops two goons from
// the pool into two different lanes, climbs away and parks once passed.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class AnimationPlayer;
}

namespace velmora {

class PathObject;

class CopterController : public engine::Component {
 public:
  float copterMinimumDistance = 400;  // the goons are dropped this far ahead of the character
  bool addEnemies = false;            // the goons are still on board
  float copterMinHeight = 20;         // lowest height of the approach
  engine::AnimationPlayer* copter = nullptr;
  PathObject* nextPointObject = nullptr;
  bool stateReset = false;
  engine::Vec3 localPositionOnStart{0, 0, 0};

  void configure(const engine::ComponentConfig& cfg) override;
  void start() override;
  void update() override;

  // Takes two goons from the pool and places them in two different lanes below the helicopter.
  void DropEnemies();
};

}  // namespace velmora
