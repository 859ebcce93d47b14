#pragma once
// Coins and power-up pick-ups on the track. Track coins stay on their piece and are put back
// when the piece is recycled, loose coins (the glider's trail) are destroyed when taken or
// passed, and power-ups form a pool that the track draws from. A pick-up only raises the
// player's flags and counts the run statistics and mission counters; the player's power-up
// step starts the lasting effects.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Registry.h"

namespace engine {
class GameObject;
}

namespace velmora {

class PathObject;

class CollectiblesScript : public engine::Component {
 public:
  enum class Collectibles : int32_t {
    Coin = 0,   // track coin, bound to its piece
    Coin1 = 1,  // loose coin
    Magnet = 2,
    Diamond = 3,
    Skates = 4,
    MegaCoin = 5,
    GliderCollectible = 6,
  };

  // Where pooled objects wait when they leave the run, far behind the start of the road.
  static inline const engine::Vec3 parkingPoint{0, 0, -4000};

  // Settings.
  engine::GameObject* glowEffect = nullptr;  // power-ups: the glow shape, spun every frame
  Collectibles collectibleType = Collectibles::Coin;

  // Track coins: the piece the coin belongs to and its place on it.
  PathObject* nextPointObject = nullptr;
  // Track coins: restored for the piece's next use. Power-ups: free in the pool.
  bool stateReset = false;
  engine::Vec3 localPositionOnStart{0, 0, 0};
  engine::Vec3 position{0, 0, 0};  // world position read at the start of each frame

  void configure(const engine::ComponentConfig& cfg) override;
  void start() override;
  void update() override;
  void onTriggerEnter(engine::GameObject& other) override;
  bool reuse() override;

  bool isPowerUp() const { return collectibleType >= Collectibles::Magnet; }
  // The pick-up's effect on the player, the run statistics, the missions and the sounds.
  void PickUp();
  // Back to the pool (or out of the run): parked, free, switched off.
  void Park();
};

}  // namespace velmora

VELMORA_ENUM_NAMES(velmora::CollectiblesScript::Collectibles, "Coin", "Coin1", "Magnet", "Diamond", "Skates",
                   "MegaCoin", "GliderCollectible");
