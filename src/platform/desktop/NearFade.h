#pragma once
// The chaser runs a few units in front of the run camera at the start of every run and after a
// stumble: solid, he would cover the lower half of the screen and the road the player must read.
// While he is that close to the lens he is drawn see-through; further off (the capture scene,
// the far start of the chase) he is solid again.
#include <algorithm>
#include <string_view>

namespace desktop {

inline constexpr float kNearFadeFull = 24, kNearFadeNone = 36, kNearFadeMinOpacity = 0.3f;

// Opacity factor for a model of `kind` whose centre is `distance` from the camera.
inline float nearCameraOpacity(std::string_view kind, float distance) {
  if (kind != "chaser") return 1;
  float t = std::clamp((distance - kNearFadeFull) / (kNearFadeNone - kNearFadeFull), 0.0f, 1.0f);
  return kNearFadeMinOpacity + (1 - kNearFadeMinOpacity) * t;
}

}  // namespace desktop
