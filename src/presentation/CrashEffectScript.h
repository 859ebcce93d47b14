#pragma once
// The screen flash (an alpha fade on a full-screen sprite) of crashes, revives and power-up
// changes. The end of the fade ends the character's protection after a revive.
#include "engine/Component.h"

namespace engine {
class TweenAlpha;
}

namespace velmora {

class CrashEffectScript : public engine::Component {
 public:
  static inline CrashEffectScript* crashEffect = nullptr;
  static inline engine::TweenAlpha* tweenAlpha = nullptr;

  void awake() override;
  void start() override;
  void onDestroy() override;

  // Plays the whole fade from its beginning (restarting one under way).
  static void playCrash();
  // Called when the fade has ended.
  void AnimationFinished();
};

}  // namespace velmora
