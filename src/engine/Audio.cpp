/*
 * Passes a source's sounds to the platform's audio backend when there is one, and falls back on
 * playing_ when there is none.
 */
#include "engine/Audio.h"

#include "platform/Platform.h"

namespace engine {

void AudioSource::play() {
  if (clip.empty()) return;
  playing_ = true;
  if (platform::Services::audio) platform::Services::audio->play(*this, clip, loop, volume);
}

void AudioSource::playOneShot(const std::string& clipName) {
  if (platform::Services::audio) platform::Services::audio->play(*this, clipName, false, volume);
}

void AudioSource::stop() {
  playing_ = false;
  if (platform::Services::audio) platform::Services::audio->stop(*this);
}

bool AudioSource::isPlaying() const {
  if (platform::Services::audio) return platform::Services::audio->isPlaying(*this);
  // Without a backend nothing here ends a clip by itself, even a once-only one.
  return playing_;
}

}  // namespace engine
