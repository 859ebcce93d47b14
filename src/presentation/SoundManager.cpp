#include "presentation/SoundManager.h"

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "presentation/CameraScript.h"

namespace velmora {

VELMORA_COMPONENT(SoundManager);
VELMORA_STATIC(SoundManager, soundManager);
VELMORA_STATIC(SoundManager, outOfScreenVec);
VELMORA_LIVE(SoundManager, soundManager, state);
VELMORA_LIVE(SoundManager, soundManager, soundOn);
VELMORA_LIVE(SoundManager, soundManager, soundOff);
VELMORA_OP(SoundManager, soundManager, firstTimeCall);
VELMORA_OP(SoundManager, soundManager, soundOnClicked);
VELMORA_OP(SoundManager, soundManager, soundOffClicked);
VELMORA_OP(SoundManager, soundManager, playIngameSounds);
VELMORA_OP(SoundManager, soundManager, stopIngameSound);

namespace {

const char* const kSoundKey = "SoundState";

// Widgets lie on the screen by their x and y alone, so the hidden icon's place must be far
// outside the screen in x/y; its z is kept at the depth the hidden place has always had.
const engine::Vec3 kHiddenPlace{0, 100000, 100};

void setMusicVolume(float v) {
  engine::AudioSource* music = CameraScript::audioSource;
  if (!music) return;
  music->volume = v;
  if (platform::Services::audio) platform::Services::audio->setVolume(*music, v);
}

void setListener(bool on) {
  engine::AudioListener::enabled = on;
  if (platform::Services::audio) platform::Services::audio->setListener(on, engine::AudioListener::volume);
}

}  // namespace

void SoundManager::configure(const engine::ComponentConfig& cfg) {
  soundOn = cfg.object("soundOn");
  soundOff = cfg.object("soundOff");
  hitSound = cfg.str("hitSound", "");
  if (!hitSound.empty() && !cfg.owner().audio()) cfg.error("hitSound", "needs an audio source on its object");
}

void SoundManager::awake() { soundManager = this; }

void SoundManager::onDestroy() {
  if (soundManager == this) soundManager = nullptr;
}

void SoundManager::start() {
  // Components may be set up before the player writes the first-run values: a profile
  // without them counts as sound on.
  state = platform::Profile::GetInt(kSoundKey) == 1 || platform::Profile::GetInt("SetPlayerProfile") == 0;
  outOfScreenVec = kHiddenPlace;
}

void SoundManager::firstTimeCall() {
  if (state)
    soundOffClicked();
  else
    soundOnClicked();
  platform::Profile::SetInt(kSoundKey, state ? 1 : 0);
}

void SoundManager::soundOffClicked() {
  state = true;
  tweenPositionOutOfScreen(soundOff);
  tweenPositionINScreen(soundOn);
  playIngameSounds();
  platform::Profile::SetInt(kSoundKey, 1);
}

void SoundManager::soundOnClicked() {
  state = false;
  tweenPositionOutOfScreen(soundOn);
  tweenPositionINScreen(soundOff);
  stopIngameSound();
  platform::Profile::SetInt(kSoundKey, 0);
}

void SoundManager::playIngameSounds() {
  setListener(true);
  setMusicVolume(0.5f);
}

void SoundManager::stopIngameSound() {
  setListener(false);
  setMusicVolume(0);
}

void SoundManager::playHit() {
  engine::AudioSource* a = gameObject().audio();
  if (a && !hitSound.empty()) a->playOneShot(hitSound);
}

void SoundManager::tweenPositionOutOfScreen(engine::GameObject* go) {
  if (go) go->setPosition(outOfScreenVec);
}

void SoundManager::tweenPositionINScreen(engine::GameObject* go) {
  if (go) go->setPosition(gameObject().position());
}

}  // namespace velmora
