#pragma once
// Sound output through SDL2_mixer. Every sound is synthesised at start-up (SoundSynth.h); a
// name first heard later is synthesised then. Without a sound device the dummy driver takes
// over and the game runs silent (said once on stderr).
//
// A play of the source's own clip cuts off what the source was playing; a play of another clip
// (a one-shot) mixes in on a channel of its own. Stopping a source stops both.
#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace desktop {

class SdlAudio : public platform::AudioOutput {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the device (falling back to the dummy driver) and synthesises the named sounds:
  // all at once, or (`later`) one a call of prepareNext(), so that the first frame need not
  // wait for them. A sound played before its turn is made when it is played.
  void open(const std::vector<std::string>& names, float masterVolume, bool later = false);
  // Makes one sound still waiting; false when none is left.
  bool prepareNext();
  bool silent() const { return silent_; }
  bool opened() const { return opened_; }
  // Halts everything (a new level: the old level's sources are gone).
  void haltAll();
  size_t soundCount() const { return chunks_.size(); }

  void play(engine::AudioSource& src, const std::string& clip, bool loop, float volume) override;
  void stop(engine::AudioSource& src) override;
  bool isPlaying(const engine::AudioSource& src) override;
  void setVolume(engine::AudioSource& src, float volume) override;
  void setListener(bool enabled, float masterVolume) override;

 private:
  struct Sound {
    std::vector<int16_t> pcm;
    Mix_Chunk* chunk = nullptr;
  };
  struct Channel {
    const engine::AudioSource* owner = nullptr;
    float volume = 1;
  };
  Sound* sound(const std::string& name);
  void applyVolume(int channel);
  int freeChannel();

  bool opened_ = false, silent_ = false, ownsSubsystem_ = false;
  int rate_ = 44100, channels_ = 2;
  float settingVolume_ = 1, listenerVolume_ = 1;
  bool listenerOn_ = true;
  std::map<std::string, std::unique_ptr<Sound>> chunks_;
  std::vector<std::string> waiting_;  // still to be made, the last first
  std::vector<Channel> mix_;
};

}  // namespace desktop
