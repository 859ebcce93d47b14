#pragma once
// What the world stands on when no track piece is in view: ground out to the horizon, the
// street going on behind the start of the road (where the menu camera looks and the capture
// scene is staged), and a skyline of distant towers beside the street. Built once in code;
// the renderer draws the parts like objects, behind whatever the level itself has.
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/Mesh.h"

namespace desktop {

class Backdrop {
 public:
  struct Part {
    const Mesh* mesh;
    glm::vec3 offset;  // camera-relative position of the mesh's origin
    enum Kind { Street, Skyline, Ground } kind;
  };
  // fogEnd: the distance past which the world is drawn in the fog's colour.
  explicit Backdrop(float fogEnd);
  // The parts worth drawing for a camera at camPos (world), nearest first.
  const std::vector<Part>& partsFor(glm::dvec3 camPos);

  // The street behind the start runs from z = 0 back this far.
  static constexpr float kBehindLength = 1500;
  // How far the street behind the start is built (whole pieces, from z = 0 back).
  float behindLength() const { return behindLength_; }
  // Towers stand this far from the street's centre line and repeat every kSkylineCell in z.
  static constexpr float kSkylineNear = 240, kSkylineFar = 520, kSkylineCell = 1200;

 private:
  Mesh ground_, behind_, skyline_;
  float behindLength_ = 0;
  std::vector<Part> parts_;
};

}  // namespace desktop
