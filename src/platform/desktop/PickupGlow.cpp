#include "platform/desktop/PickupGlow.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace desktop {

void buildPickupGlow(MeshBuilder& b, glm::vec3 e) {
  const glm::vec4 c(1, 1, 1, 1), clear(1, 1, 1, 0);
  const float r = std::min(e.x, e.y) * 0.5f;
  b.setMain(true);
  // The halo stands upright, facing the runner coming along +z.
  b.setFrame(glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0)));
  b.softDisc({0, 0, 0}, r, 20, c);
  b.softDisc({0, 0.05f, 0}, r * 0.55f, 16, c);  // a brighter core
  b.setFrame(glm::mat4(1.0f));
  // Light pooled on the road: the glow's centre floats about half its size above it.
  const float ground = -r * 0.5f + 0.15f;
  b.softDisc({0, ground, 0}, r * 0.9f, 20, glm::vec4(1, 1, 1, 0.8f));
  // The beam: two crossed strips fading out upwards.
  const float w = std::max(0.6f, r * 0.12f), top = std::max(ground + r, e.y * 0.5f);
  for (int axis = 0; axis < 2; ++axis) {
    glm::vec3 s = axis == 0 ? glm::vec3(w, 0, 0) : glm::vec3(0, 0, w);
    glm::vec3 lo0 = glm::vec3(0, ground, 0) - s, lo1 = glm::vec3(0, ground, 0) + s;
    glm::vec3 hi0 = glm::vec3(0, top, 0) - s, hi1 = glm::vec3(0, top, 0) + s;
    b.triColors(lo0, lo1, hi1, c * glm::vec4(1, 1, 1, 0.7f), c * glm::vec4(1, 1, 1, 0.7f), clear);
    b.triColors(lo0, hi1, hi0, c * glm::vec4(1, 1, 1, 0.7f), clear, clear);
  }
  b.setMain(false);
}

}  // namespace desktop
