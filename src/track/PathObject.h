#pragma once
// A track piece (or a decoration piece): where it ends, where a pick-up may go, and whether
// it is on the road. The pieces exist for the whole level; the track only moves, shows and
// hides them.
#include "engine/Component.h"

namespace engine {
class GameObject;
}

namespace velmora {

class PathObject : public engine::Component {
 public:
  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* m_NextPoint = nullptr;     // the next piece starts at its world position
  engine::GameObject* m_PowerUpPoint = nullptr;  // may be absent
  bool requiresDesign = false;  // a decoration piece is laid over this one
  bool forceAdd = false;        // adding asks for one more piece; passing asks for none

  // ---- Managed by the track -----------------------------------------------------------
  bool activated = false;  // on the road

  void configure(const engine::ComponentConfig& cfg) override;
  // Passing check: counts this piece for recycling once its end is 100 behind the character.
  void update() override;
};

}  // namespace velmora
