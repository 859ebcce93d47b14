#pragma once
// Plays one of the four vehicle pass sounds; the same sound is not restarted while it plays.
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class AudioSource;
}

namespace velmora {

class ObstacleSoundManager : public engine::Component {
 public:
  static constexpr int SOUND_NONE = -1;
  static constexpr int SOUND_BUS_PASS = 0;
  static constexpr int SOUND_TRUCK_PASS = 1;
  static constexpr int SOUND_CAR_PASS = 2;
  static constexpr int SOUND_OBSTACLE_PASS = 3;

  static inline ObstacleSoundManager* obstacleSoundManager = nullptr;

  engine::AudioSource* audioSource = nullptr;
  std::vector<std::string> audioClip;  // clip names, indexed by the SOUND_ ids
  int currentPlaying = SOUND_NONE;

  void awake() override;
  void start() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  void playSound(int clipId);
};

}  // namespace velmora
