#pragma once
// The screen flash (an alpha fade on a full-screen sprite) of crashes, revives and power-up
// changes. The end of the fade ends the character's protection after a revive. A crash also
// shakes the drawn view for a moment and plays the hit sound; the shake moves only what is
// drawn (the level's view offset), never the camera the run traces.
#include "engine/Component.h"
#include "engine/Math.h"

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
  void update() override;

  // Plays the whole fade from its beginning (restarting one under way).
  static void playCrash();
  // Called when the fade has ended.
  void AnimationFinished();
  // The run has just ended in a crash: shake the view and play the hit sound.
  static void playHit();

  // The shake's offset (camera axes, metres) `age` game-clock seconds after the crash: a
  // damped wobble that is zero from kShakeSeconds on.
  static engine::Vec3 shakeOffset(double age);
  static constexpr double kShakeSeconds = 0.35;

 private:
  double shakeStart_ = -1;  // game-clock time of the crash; below 0 while no shake is due
};

}  // namespace velmora
