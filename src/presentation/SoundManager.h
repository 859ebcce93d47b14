#pragma once
// The game's single sound setting: stored in the profile, shown as an on or off icon (the two
// icons take turns at the manager's own place) and applied by switching the audio listener.
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace velmora {

class SoundManager : public engine::Component {
 public:
  static inline SoundManager* soundManager = nullptr;
  // Where the hidden icon is put (world position), set at set-up.
  static inline engine::Vec3 outOfScreenVec{0, 0, 0};

  // Shown while the sound is on; tapping it turns the sound off.
  engine::GameObject* soundOn = nullptr;
  // Shown while the sound is off; tapping it turns the sound on.
  engine::GameObject* soundOff = nullptr;
  bool state = true;  // true = sound on
  std::string hitSound;  // the clip of a crash, played on this object's audio source

  void awake() override;
  void start() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // Applies the stored setting; the camera calls it once, after it has handed over the audio.
  void firstTimeCall();
  void soundOnClicked();   // turn the sound off
  void soundOffClicked();  // turn the sound on
  void playIngameSounds();
  void stopIngameSound();
  void playHit();
  void tweenPositionOutOfScreen(engine::GameObject* go);
  void tweenPositionINScreen(engine::GameObject* go);
};

}  // namespace velmora
