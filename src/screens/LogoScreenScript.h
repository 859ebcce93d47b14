#pragma once
// The logo splash: after `seconds` of game time on screen, the game level loads.
#include "engine/Component.h"

namespace velmora {

class LogoScreenScript : public engine::Component {
 public:
  int seconds = 2;
  float startTime = 0, elapsedTime = 0;

  void start() override;
  void update() override;
  void configure(const engine::ComponentConfig& cfg) override;
};

}  // namespace velmora
