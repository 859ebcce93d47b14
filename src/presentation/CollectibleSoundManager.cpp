/*
 * Keeps one registered instance that plays a coin or power-up clip, chosen by id, on the audio
 * source start finds on its object; before start, requests are silently dropped.
 */
#include "presentation/CollectibleSoundManager.h"

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"

namespace velmora {

VELMORA_COMPONENT(CollectibleSoundManager);
VELMORA_STATIC(CollectibleSoundManager, collectibleSoundManager);
VELMORA_LIVE(CollectibleSoundManager, collectibleSoundManager, audioClip);

void CollectibleSoundManager::configure(const engine::ComponentConfig& cfg) {
  audioClip = cfg.strs("audioClip");
  if (audioClip.size() < 2) cfg.error("audioClip", "needs the coin and the power-up sound");
  if (!cfg.owner().audio()) cfg.error("needs an audio source on its object");
}

void CollectibleSoundManager::awake() { collectibleSoundManager = this; }

void CollectibleSoundManager::onDestroy() {
  if (collectibleSoundManager == this) collectibleSoundManager = nullptr;
}

void CollectibleSoundManager::start() { audioSource = gameObject().audio(); }

void CollectibleSoundManager::playSound(int clipId) {
  if (clipId != SOUND_COIN && clipId != SOUND_MAGNET) return;
  // The id is 0 or 1 by now, so the cast cannot wrap a negative. With a single clip configured,
  // the coin still sounds and the power-up request is ignored.
  if (!audioSource || static_cast<size_t>(clipId) >= audioClip.size()) return;
  // Quick pick-ups cut each other off rather than pile up.
  if (audioSource->isPlaying()) audioSource->stop();
  audioSource->clip = audioClip[clipId];
  audioSource->play();
}

}  // namespace velmora
