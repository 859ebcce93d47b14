#pragma once
#include <glm/vec3.hpp>

#include "platform/desktop/Mesh.h"

namespace desktop {

// The see-through halo round a power-up (the "glow" kind): a soft disc facing the runner, a
// pool of light on the road under it and a thin beam rising from it, so that a pick-up reads
// from as far off as an obstacle. All of it takes the object's colour and stays inside the
// extent: the halo's size is the extent's width, the beam rises to its top.
void buildPickupGlow(MeshBuilder& b, glm::vec3 extent);

}  // namespace desktop
