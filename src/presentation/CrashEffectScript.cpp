#include "presentation/CrashEffectScript.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "presentation/SoundManager.h"
#include "runner/PlayerController.h"

namespace velmora {

VELMORA_COMPONENT(CrashEffectScript);
VELMORA_STATIC(CrashEffectScript, crashEffect);
VELMORA_STATIC(CrashEffectScript, tweenAlpha);
VELMORA_STATIC_OP(CrashEffectScript, playCrash);
VELMORA_OP(CrashEffectScript, crashEffect, AnimationFinished);

void CrashEffectScript::awake() { crashEffect = this; }

void CrashEffectScript::onDestroy() {
  gameObject().scene().viewOffset = engine::Vec3(0, 0, 0);
  if (crashEffect == this) {
    crashEffect = nullptr;
    tweenAlpha = nullptr;
  }
}

void CrashEffectScript::start() {
  tweenAlpha = gameObject().get<engine::TweenAlpha>();
  if (!tweenAlpha) return;
  // Zero alpha with the tween disabled keeps the sprite invisible until the first playCrash.
  if (auto* w = gameObject().get<engine::UIWidget>()) w->color.a = 0;
  tweenAlpha->enabled = false;
  tweenAlpha->onFinished.push_back([this] { AnimationFinished(); });
}

void CrashEffectScript::playCrash() {
  if (!tweenAlpha) return;
  tweenAlpha->enabled = true;
  tweenAlpha->resetToBeginning();
  tweenAlpha->playForward();
}

void CrashEffectScript::AnimationFinished() {
  // During the end cut-scene a finishing fade leaves the reviving flag as it is.
  if (PlayerController::state != CharacterState::EndCutscene) PlayerController::reviving = false;
}

}  // namespace velmora

namespace velmora {

engine::Vec3 CrashEffectScript::shakeOffset(double age) {
  if (age < 0 || age >= kShakeSeconds) return {0, 0, 0};
  // Two unrelated frequencies so that the wobble is not a plain line; the amplitude falls to
  // nothing by the end, so the last drawn frame of the shake is the camera's own view.
  const double fade = 1 - age / kShakeSeconds;
  const double a = 0.8 * fade * fade;
  return {a * std::sin(age * 83.0), a * 0.7 * std::sin(age * 61.0 + 1.3), 0};
}

void CrashEffectScript::playHit() {
  if (crashEffect) crashEffect->shakeStart_ = engine::Time::time();
  if (SoundManager::soundManager) SoundManager::soundManager->playHit();
}

void CrashEffectScript::update() {
  engine::Vec3& offset = gameObject().scene().viewOffset;
  // A paused page is drawn still: the wobble waits with the clock rather than freezing askew.
  if (shakeStart_ < 0 || engine::Time::timeScale() == 0) {
    offset = engine::Vec3(0, 0, 0);
    return;
  }
  const double age = engine::Time::time() - shakeStart_;
  offset = shakeOffset(age);
  if (age >= kShakeSeconds) shakeStart_ = -1;
}

}  // namespace velmora
