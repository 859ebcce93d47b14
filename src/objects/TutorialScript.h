#pragma once
// A second, rotating tutorial hint. Nothing starts it (startTutorial does nothing), so it waits
// off screen; the pause button and the character's death stop it all the same.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
class TweenRotation;
}  // namespace engine

namespace velmora {

class TutorialScript : public engine::Component {
 public:
  static inline TutorialScript* tutorialScript = nullptr;  // the live instance

  engine::GameObject* rotationalObject = nullptr;  // carries the rotation tweener
  engine::TweenRotation* tweenRotation = nullptr;
  int lastForSec = 3;
  float startTime = 0, msElapsed = 0;  // seconds of real time
  bool startPlaying = false;
  engine::Vec3 tutorialPos{0, 0, 0}, outOfScreenPos{0, 0, 0};  // local positions

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  void stopTutorial();
  void startTutorial();
  void resetTimer();
};

}  // namespace velmora
