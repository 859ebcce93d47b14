#pragma once
// The rows of buildings lining the street in a frame, as a wall that hides what stands beyond
// it (the skyline's towers): each drawn street piece with buildings adds the
// stretch it lines, and a box is hidden when every line of sight to it passes through the rows
// low enough and far enough along them to meet a building, whatever gaps they leave.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/StreetModel.h"

namespace desktop {

class StreetRows {
 public:
  void reserve(size_t pieces) { stretches_.reserve(pieces); }
  void clear() { stretches_.clear(); }
  // A piece's rows, from z0 to z0 + rows.length (along the view, from the eye).
  void add(float z0, const BuildingRows& rows);
  // Sorts and joins the stretches; then hides() may be asked.
  void finish();
  // Whether the rows hide the box of half size `half` round `centre` (from the eye) from an eye
  // at (x, y) across the street.
  bool hides(glm::vec2 eye, glm::vec3 centre, glm::vec3 half) const;

 private:
  struct Stretch {
    float from, to;
    BuildingRows rows;
  };
  std::vector<Stretch> stretches_;
  BuildingRows worst_{};
};

}  // namespace desktop
