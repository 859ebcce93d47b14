#pragma once
// Sound output through SDL2_mixer. Every sound is synthesised at start-up (SoundSynth.h); a
// name first heard later is synthesised then. Without a sound device the dummy driver takes
// over and the game runs silent (said once on stderr); so it does without the library itself,
// which is opened at run time (MixerLibrary.h), after the first frame when asked to wait.
//
// A play of the source's own clip cuts off what the source was playing; a play of another clip
// (a one-shot) mixes in on a channel of its own. Stopping a source stops both.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

struct Mix_Chunk;

namespace desktop {

struct MixerLibrary;

class SdlAudio : public platform::AudioOutput {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the device (falling back to the dummy driver) and synthesises the named sounds:
  // all at once, or (`later`) the device on the first call of prepareNext() and then one sound
  // a call, so that the first frame waits for neither. A sound played before its turn is made
  // when it is played; a loop started before the device opens starts sounding when it opens.
  void open(const std::vector<std::string>& names, float masterVolume, bool later = false);
  // More sounds to make, after those already waiting (the names in the data are only read
  // once the first frame is shown).
  void addSounds(const std::vector<std::string>& names);
  // Opens the device if it waits, else makes one sound still waiting; false when none is left.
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
  struct Deferred {
    engine::AudioSource* src;
    std::string clip;
    float volume;
  };
  void openDevice();
  Sound* sound(const std::string& name);
  void applyVolume(int channel);
  int freeChannel();

  const MixerLibrary* mixer_ = nullptr;  // set once the library is loaded
  bool opened_ = false, silent_ = false, ownsSubsystem_ = false, deviceWaits_ = false;
  int rate_ = 44100, channels_ = 2;
  float settingVolume_ = 1, listenerVolume_ = 1;
  bool listenerOn_ = true;
  std::map<std::string, std::unique_ptr<Sound>> chunks_;
  std::vector<std::string> waiting_;  // still to be made, the last first
  std::vector<Channel> mix_;
  std::vector<Deferred> loopsBeforeDevice_;  // started in the frames before the device opened
};

}  // namespace desktop
