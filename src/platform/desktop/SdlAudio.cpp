/*
 * Plays the game's sound sources on mixer channels, or keeps time for them while no device is
 * open. Names wait in a queue that prepareNext() works off, and sound() synthesises each one once
 * and caches it, also for a play that comes before its turn. Once the device is open, mix_ records
 * which source owns each channel, and stopping, volume and "is it playing" all go by that record.
 * It holds plain pointers to sources, so haltAll() must be called when a level's sources go.
 */
#include "platform/desktop/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Audio.h"
#include "platform/desktop/MixerLibrary.h"
#include "platform/desktop/SoundSynth.h"

namespace desktop {

namespace {
constexpr int kChannels = 32;
const char* const kBuiltIn[] = {"music", "coin", "magnet", "pass1", "pass2", "pass3", "pass4"};
}  // namespace

// Channels halt before their chunks are freed, and chunks go before the mixer closes. The
// subsystem has a flag of its own because it can be running although the mixer failed to open.
SdlAudio::~SdlAudio() {
  if (opened_) {
    mixer_->haltChannel(-1);
    for (auto& [name, s] : chunks_)
      if (s->chunk) mixer_->freeChunk(s->chunk);
    mixer_->closeAudio();
  }
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::open(const std::vector<std::string>& names, float masterVolume, bool later) {
  settingVolume_ = std::clamp(masterVolume, 0.0f, 1.0f);
  waiting_.clear();
  for (const char* n : kBuiltIn) waiting_.emplace_back(n);
  waiting_.insert(waiting_.end(), names.begin(), names.end());
  // Reversed because the queue is taken from its back: "music" is made first and the last of names
  // at the end.
  std::reverse(waiting_.begin(), waiting_.end());
  if (later) {
    deviceWaits_ = true;
    return;
  }
  openDevice();
  while (prepareNext()) {
  }
}

void SdlAudio::openDevice() {
  deviceWaits_ = false;
  std::string why;
  mixer_ = mixerLibrary(why);
  if (!mixer_) {
    std::fprintf(stderr, "velmora: no sound library (%s); running silent\n", why.c_str());
    silent_ = true;
    return;  // time-keeping only, so that "is it playing" still ends
  }
  auto tryOpen = [&]() {
    if (!ownsSubsystem_) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      ownsSubsystem_ = true;
    }
    return mixer_->openAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
  };
  // The audio subsystem is shut down before the retry, since SDL reads the driver's name only when
  // it starts. If the dummy fails too, opened_ stays false and plays are just timed.
  if (!tryOpen()) {
    why = SDL_GetError();
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::fprintf(stderr, "velmora: no sound device (%s); running silent\n", why.c_str());
    silent_ = true;
    if (!tryOpen()) return;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && std::string(driver) == "dummy") silent_ = true;
  opened_ = true;
  Uint16 format = 0;
  // The device may differ from what was asked; sounds are synthesised at the rate and channel
  // count it reports.
  mixer_->querySpec(&rate_, &format, &channels_);
  if (channels_ < 1) channels_ = 1;
  chunks_.clear();  // made before the device, for time-keeping: made again in its format
  mixer_->allocateChannels(kChannels);
  mix_.assign(kChannels, Channel{});
  // A channel of -2 marks a source whose loop is still wanted; a later non-looping play of its own
  // clip sets -1, and the loop is then passed over.
  std::vector<Deferred> loops;
  loops.swap(loopsBeforeDevice_);
  for (const Deferred& d : loops)
    if (d.src->channel == -2) play(*d.src, d.clip, true, d.volume);
}

void SdlAudio::addSounds(const std::vector<std::string>& names) {
  // waiting_ is made from its back: the new names go in front, last first.
  waiting_.insert(waiting_.begin(), names.rbegin(), names.rend());
}

// Opening the device takes a whole call and returns true even if it fails, so callers go on to the
// sounds.
bool SdlAudio::prepareNext() {
  if (deviceWaits_) {
    openDevice();
    return true;
  }
  if (waiting_.empty()) return false;
  sound(waiting_.back());
  // Removed only now, as sound() was given a reference to this very string.
  waiting_.pop_back();
  return true;
}

SdlAudio::Sound* SdlAudio::sound(const std::string& name) {
  auto it = chunks_.find(name);
  if (it != chunks_.end()) return it->second.get();
  auto s = std::make_unique<Sound>();
  std::vector<float> mono = synthesize(name, rate_);
  s->pcm.resize(mono.size() * static_cast<size_t>(channels_));
  // Each mono sample is repeated for every output channel: in stereo, sample 3 at 0.5 becomes
  // 16384 at places 6 and 7.
  for (size_t i = 0; i < mono.size(); ++i) {
    auto v = static_cast<int16_t>(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32767.0f));
    for (int c = 0; c < channels_; ++c) s->pcm[i * static_cast<size_t>(channels_) + static_cast<size_t>(c)] = v;
  }
  // The chunk points into pcm without copying it, so pcm must not be resized or freed while the
  // chunk is in use.
  if (opened_)
    s->chunk = mixer_->quickLoadRaw(reinterpret_cast<Uint8*>(s->pcm.data()), static_cast<Uint32>(s->pcm.size() * sizeof(int16_t)));
  Sound* raw = s.get();
  chunks_[name] = std::move(s);
  return raw;
}

void SdlAudio::applyVolume(int ch) {
  if (!opened_ || ch < 0 || ch >= static_cast<int>(mix_.size())) return;
  // The source's, listener's and settings' volumes multiply: 0.8 * 0.5 * 1 gives 0.4, or 51 of
  // 128. A disabled listener gives 0 but leaves the stored volume, so enabling it restores the
  // sound.
  float v = listenerOn_ ? mix_[static_cast<size_t>(ch)].volume * listenerVolume_ * settingVolume_ : 0.0f;
  mixer_->volume(ch, static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

// Prefers an idle channel, then cuts off the lowest one whose owner does not loop, and channel 0
// if all loop. It reads the owner, which must therefore still exist.
int SdlAudio::freeChannel() {
  for (int i = 0; i < static_cast<int>(mix_.size()); ++i)
    if (!mixer_->playing(i)) return i;
  // All busy: take the first one that is not looping music (channel 0 upwards).
  for (int i = 0; i < static_cast<int>(mix_.size()); ++i)
    if (!mix_[static_cast<size_t>(i)].owner || !mix_[static_cast<size_t>(i)].owner->loop) {
      mixer_->haltChannel(i);
      return i;
    }
  mixer_->haltChannel(0);
  return 0;
}

void SdlAudio::play(engine::AudioSource& src, const std::string& clip, bool loop, float volume) {
  Sound* s = sound(clip);
  bool oneShot = clip != src.clip && !loop;
  src.startedAt = SDL_GetTicks() / 1000.0;
  if (!opened_) {
    if (!oneShot) {
      src.channel = loop ? -2 : -1;
      // Without a device startedAt holds the time the clip would end: 88200 values in stereo at
      // 44100 Hz end one second from now.
      src.startedAt = SDL_GetTicks() / 1000.0 + static_cast<double>(s->pcm.size()) / channels_ / rate_;
      if (loop && deviceWaits_) loopsBeforeDevice_.push_back(Deferred{&src, clip, volume});
    }
    return;
  }
  // The channel may have passed to another source since, so it is halted only if this source still
  // owns it.
  if (!oneShot && src.channel >= 0 && src.channel < static_cast<int>(mix_.size()) &&
      mix_[static_cast<size_t>(src.channel)].owner == &src)
    mixer_->haltChannel(src.channel);
  int ch = freeChannel();
  mix_[static_cast<size_t>(ch)] = Channel{&src, volume};
  applyVolume(ch);
  if (mixer_->playChannelTimed(ch, s->chunk, loop ? -1 : 0, -1) < 0) return;
  // A one-shot leaves src.channel alone, so isPlaying() keeps following the source's own clip.
  if (!oneShot) src.channel = ch;
}

void SdlAudio::stop(engine::AudioSource& src) {
  if (!opened_) {
    src.channel = -1;
    src.startedAt = -1;
    std::erase_if(loopsBeforeDevice_, [&](const Deferred& d) { return d.src == &src; });
    return;
  }
  // All channels are searched because one-shots are not noted in the source.
  for (int i = 0; i < static_cast<int>(mix_.size()); ++i)
    if (mix_[static_cast<size_t>(i)].owner == &src) {
      mixer_->haltChannel(i);
      mix_[static_cast<size_t>(i)].owner = nullptr;
    }
  src.channel = -1;
}

bool SdlAudio::isPlaying(const engine::AudioSource& src) {
  if (!opened_) return src.channel == -2 || (src.startedAt >= 0 && SDL_GetTicks() / 1000.0 < src.startedAt);
  int ch = src.channel;
  return ch >= 0 && ch < static_cast<int>(mix_.size()) && mix_[static_cast<size_t>(ch)].owner == &src && mixer_->playing(ch);
}

void SdlAudio::setVolume(engine::AudioSource& src, float volume) {
  for (int i = 0; i < static_cast<int>(mix_.size()); ++i)
    if (mix_[static_cast<size_t>(i)].owner == &src && mixer_->playing(i)) {
      mix_[static_cast<size_t>(i)].volume = volume;
      applyVolume(i);
    }
}

void SdlAudio::setListener(bool enabled, float masterVolume) {
  listenerOn_ = enabled;
  listenerVolume_ = std::clamp(masterVolume, 0.0f, 1.0f);
  // Channel volumes have the listener's part multiplied in, so each must be set again.
  for (int i = 0; i < static_cast<int>(mix_.size()); ++i) applyVolume(i);
}

void SdlAudio::haltAll() {
  if (opened_) mixer_->haltChannel(-1);
  // Clearing the owners and the waiting loops drops every pointer to a source; the synthesised
  // sounds stay cached for the next level.
  for (auto& c : mix_) c.owner = nullptr;
  loopsBeforeDevice_.clear();
}

}  // namespace desktop
