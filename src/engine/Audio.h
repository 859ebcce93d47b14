#pragma once
// Audio sources and the one listener. Output goes to the platform's audio backend.
#include <string>

namespace engine {

class AudioSource {
 public:
  std::string clip;
  bool loop = false;
  float volume = 1.0f;
  void play();
  void playOneShot(const std::string& clipName);
  void stop();
  bool isPlaying() const;
  // Backend bookkeeping.
  double startedAt = -1;
  bool playing_ = false;
  int channel = -1;
};

struct AudioListener {
  static inline bool enabled = true;
  static inline float volume = 1.0f;
  static void resetStatics() { enabled = true; volume = 1.0f; }
};

}  // namespace engine
