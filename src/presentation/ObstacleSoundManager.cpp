/*
 * Plays one pass sound at a time on its object's audio source and remembers its id, so that
 * repeated requests do not restart it.
 */
#include "presentation/ObstacleSoundManager.h"

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"

namespace velmora {

VELMORA_COMPONENT(ObstacleSoundManager);
VELMORA_STATIC(ObstacleSoundManager, obstacleSoundManager);
VELMORA_LIVE(ObstacleSoundManager, obstacleSoundManager, audioClip);
VELMORA_LIVE(ObstacleSoundManager, obstacleSoundManager, currentPlaying);

void ObstacleSoundManager::configure(const engine::ComponentConfig& cfg) {
  audioClip = cfg.strs("audioClip");
  if (audioClip.size() < 4) cfg.error("audioClip", "needs the bus, truck, car and obstacle pass sounds");
  if (!cfg.owner().audio()) cfg.error("needs an audio source on its object");
}

void ObstacleSoundManager::awake() { obstacleSoundManager = this; }

void ObstacleSoundManager::onDestroy() {
  if (obstacleSoundManager == this) obstacleSoundManager = nullptr;
}

void ObstacleSoundManager::start() { audioSource = gameObject().audio(); }

void ObstacleSoundManager::playSound(int clipId) {
  if (!audioSource) return;
  // A clip that ran out leaves its id behind; clearing it lets the same sound play again. This
  // comes before the range check, so even SOUND_NONE refreshes the field.
  if (!audioSource->isPlaying()) currentPlaying = SOUND_NONE;
  if (clipId < SOUND_BUS_PASS || clipId > SOUND_OBSTACLE_PASS) return;
  // While the car sound (2) plays, another 2 is ignored, but a 0 cuts it off for the bus.
  if (currentPlaying == clipId || static_cast<size_t>(clipId) >= audioClip.size()) return;
  if (audioSource->isPlaying()) audioSource->stop();
  audioSource->clip = audioClip[clipId];
  audioSource->play();
  currentPlaying = clipId;
}

}  // namespace velmora
