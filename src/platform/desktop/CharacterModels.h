#pragma once
// Runners with a build of their own (not the shared humanoid of Models.cpp). They keep the
// shared skeleton's joints, so the same clips pose them.
#include <glm/glm.hpp>

#include "platform/desktop/Mesh.h"
#include "platform/desktop/Models.h"

namespace desktop {

// The second runner: slim and long-legged, long golden hair with side locks and a high
// ponytail, a cropped red jacket with white stripes over a white top, a pleated skirt over
// dark leggings, yellow trainers. The jacket is the main colour.
void buildLisel(MeshBuilder& b, glm::vec3 extent, const Pose& pose);

}  // namespace desktop
