#pragma once
// The super bike under the character: its animation and the flickering exhaust (two pictures
// shown in turn every five frames).
#include "engine/Component.h"

namespace engine {
class AnimationPlayer;
class GameObject;
}  // namespace engine

namespace velmora {

class BikeController : public engine::Component {
 public:
  static inline BikeController* bikeControllerObject = nullptr;  // the live bike

  engine::AnimationPlayer* bike = nullptr;
  engine::GameObject* effect = nullptr;   // shown while tempBool is true
  engine::GameObject* effect1 = nullptr;  // shown while tempBool is false
  int tempCounter = 0;                    // frames counted
  bool tempBool = false;

  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void start() override;
  void onDestroy() override;
  void update() override;
  // Back to how it was built: the bike's copies are used again, ride after ride.
  bool reuse() override;
};

}  // namespace velmora
