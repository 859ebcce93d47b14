#pragma once
#include "engine/Math.h"

namespace engine {

// Axis-aligned box in the object's local frame (scaled, not rotated).
struct BoxCollider {
  Vec3 center{0, 0, 0};
  Vec3 size{1, 1, 1};
  bool isTrigger = false;
  bool enabled = true;
  // Only subjects (the player) are tested against the others.
  bool subject = false;
};

}  // namespace engine
