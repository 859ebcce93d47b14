#include "platform/desktop/StreetRows.h"

#include <algorithm>
#include <cmath>

namespace desktop {

void StreetRows::add(float z0, const BuildingRows& rows) { stretches_.push_back({z0, z0 + rows.length, rows}); }

void StreetRows::finish() {
  std::sort(stretches_.begin(), stretches_.end(), [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  // Pieces laid end to end make one stretch; every stretch is reckoned as low, shallow and gappy
  // as the worst piece.
  size_t n = 0;
  for (const Stretch& s : stretches_) {
    if (n == 0)
      worst_ = s.rows;
    worst_.front = std::max(worst_.front, s.rows.front);
    worst_.back = std::min(worst_.back, s.rows.back);
    worst_.low = std::min(worst_.low, s.rows.low);
    worst_.gap = std::max(worst_.gap, s.rows.gap);
    if (n > 0 && s.from <= stretches_[n - 1].to + 0.01f)
      stretches_[n - 1].to = std::max(stretches_[n - 1].to, s.to);
    else
      stretches_[n++] = s;
  }
  stretches_.resize(n);
}

bool StreetRows::hides(glm::vec2 eye, glm::vec3 centre, glm::vec3 half) const {
  if (stretches_.empty() || std::fabs(eye.x) >= worst_.front) return false;
  // Each corner's line of sight crosses the rows' front and back planes; what the corners'
  // crossings enclose, every line to the box crosses (the box lies wholly beyond the rows).
  const float side = centre.x + eye.x > 0 ? 1.0f : -1.0f, ex = side * eye.x;
  const Stretch* in = nullptr;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 p = centre + half * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    const float across = side * p.x + ex;  // out from the street's middle
    if (across <= worst_.back) return false;
    float zFront = 0;
    for (const float x : {worst_.front, worst_.back}) {
      const float t = (x - ex) / (across - ex);
      const float y = eye.y + t * p.y, z = t * p.z;
      if (y < 0 || y >= worst_.low) return false;
      if (!in)
        for (const Stretch& s : stretches_)
          if (z >= s.from && z <= s.to) in = &s;
      if (!in || z < in->from || z > in->to) return false;
      // A line that runs through the rows for less than their widest gap may pass between two
      // buildings.
      if (x == worst_.front)
        zFront = z;
      else if (std::fabs(z - zFront) <= worst_.gap)
        return false;
    }
  }
  return true;
}

}  // namespace desktop
