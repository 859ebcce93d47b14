#pragma once
// The street pieces' meshes: the road with its lanes, kerbs and pavements, and the two rows of
// buildings beside it, of which what a view ahead down the street cannot see is set aside
// (Mesh::hiddenAheadFrom); and where those buildings stand for sure, for what they hide.
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/desktop/Mesh.h"

namespace desktop {

// The road of a piece `e` long (e.z) and the two rows of buildings of look `variant`, of which
// what is hidden from views looking `ahead` along z (1 or -1) is set aside.
void buildStreet(MeshBuilder& b, glm::vec3 e, uint32_t variant);
void buildBuildings(MeshBuilder& b, glm::vec3 e, uint32_t variant, float ahead);

// Whether a view sees the street as a view ahead, for which a model's part set aside as hidden
// ahead (Mesh::hiddenAheadFrom) is never seen: from above the ground between the facades, every
// ray going forward (+z), not far sideways nor steeply down. `eye` and the four corner rays of
// the view are in the model's own frame, turned round for a model built to be seen looking
// back (Mesh::ahead).
bool looksAhead(glm::vec3 eye, const glm::vec3 rays[4]);
// Where the buildings of a street piece stand for sure, on both sides of it: from |x| = front
// out to back, from the ground up to at least low, from z = 0 to length, with no gap along
// them (counting the ends of the piece, where the next one goes on) wider than gap.
struct BuildingRows {
  float front, back, low, length, gap;
};
// Those of a kind built at `extent`, or none (a kind without buildings).
std::optional<BuildingRows> buildingRowsOf(std::string_view kind, glm::vec3 extent);
}  // namespace desktop
