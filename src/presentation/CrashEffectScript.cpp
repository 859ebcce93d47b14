/*
 * Runs a screen flash through the object's alpha tween, held idle until playCrash restarts it, and
 * clears the player's reviving flag when the fade finishes.
 */
#include "presentation/CrashEffectScript.h"

#include "engine/GameObject.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "runner/PlayerController.h"

namespace velmora {

VELMORA_COMPONENT(CrashEffectScript);
VELMORA_STATIC(CrashEffectScript, crashEffect);
VELMORA_STATIC(CrashEffectScript, tweenAlpha);
VELMORA_STATIC_OP(CrashEffectScript, playCrash);
VELMORA_OP(CrashEffectScript, crashEffect, AnimationFinished);

void CrashEffectScript::awake() { crashEffect = this; }

void CrashEffectScript::onDestroy() {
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
