#pragma once
// Plays the pick-up sounds of coins and power-ups on its object's audio source.
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class AudioSource;
}

namespace velmora {

class CollectibleSoundManager : public engine::Component {
 public:
  static constexpr int SOUND_NONE = -1;
  static constexpr int SOUND_COIN = 0;
  static constexpr int SOUND_MAGNET = 1;

  static inline CollectibleSoundManager* collectibleSoundManager = nullptr;

  engine::AudioSource* audioSource = nullptr;
  std::vector<std::string> audioClip;  // clip names, indexed by the SOUND_ ids

  void awake() override;
  void start() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // Restarts the sound from its beginning, cutting off one still playing.
  void playSound(int clipId);
};

}  // namespace velmora
