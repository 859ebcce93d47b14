#include "platform/desktop/Backdrop.h"

#include <algorithm>
#include <cmath>

#include "platform/desktop/ModelKinds.h"
#include "platform/desktop/Models.h"

namespace desktop {

namespace {

constexpr float kGroundHalf = 1100;  // the far plane's reach: the ground meets the fog
constexpr float kGroundY = -1.2f;    // just under the road's slab, so the road always wins

// Small fixed generator: the skyline is the same every launch.
struct Hash {
  uint32_t s;
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
  float range(float a, float b) { return a + (b - a) * next(); }
};

// A tower's box, its sides in storeys of kStorey drawn one storey all round at a time, so that
// the lower ones, which the street's buildings hide from most of the street, are chunks of
// their own (GpuMesh::cut); the storeys of neighbouring sides meet corner to corner.
constexpr float kStorey = 40;
void tower(MeshBuilder& b, glm::vec3 l, glm::vec3 h, glm::vec4 c) {
  for (float y0 = l.y; y0 < h.y; y0 += kStorey) {
    const float y1 = std::min(h.y, y0 + kStorey);
    b.quad({l.x, y0, l.z}, {l.x, y1, l.z}, {h.x, y1, l.z}, {h.x, y0, l.z}, c);  // -z
    b.quad({h.x, y0, h.z}, {h.x, y1, h.z}, {l.x, y1, h.z}, {l.x, y0, h.z}, c);  // +z
    b.quad({l.x, y0, h.z}, {l.x, y1, h.z}, {l.x, y1, l.z}, {l.x, y0, l.z}, c);  // -x
    b.quad({h.x, y0, l.z}, {h.x, y1, l.z}, {h.x, y1, h.z}, {h.x, y0, h.z}, c);  // +x
  }
  b.quad({l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z}, c);  // top
  b.quad({l.x, l.y, h.z}, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, c);  // bottom
}

void buildSkyline(Mesh& out) {
  MeshBuilder b(out);
  const glm::vec4 tones[] = {hex(0x7D8BA6), hex(0x8B96AD), hex(0x6F7C96), hex(0x95A0B5), hex(0x828CA3)};
  for (float s : {-1.0f, 1.0f}) {
    Hash h{s > 0 ? 7u : 131u};
    for (float z = 0; z < Backdrop::kSkylineCell;) {
      float w = h.range(30, 70), d = h.range(30, 60), hgt = h.range(70, 230);
      float x = s * h.range(Backdrop::kSkylineNear, Backdrop::kSkylineFar);
      glm::vec4 c = tones[static_cast<int>(h.next() * 5) % 5];
      tower(b, {x - w * 0.5f, kGroundY, z}, {x + w * 0.5f, hgt, z + d}, c);
      // A slimmer top on some towers breaks the line of flat roofs.
      if (h.next() < 0.4f) b.boxLH({x - w * 0.2f, hgt, z + d * 0.3f}, {x + w * 0.2f, hgt + h.range(15, 45), z + d * 0.7f}, c);
      z += d + h.range(5, 40);
    }
  }
  out.finish();
}

}  // namespace

Backdrop::Backdrop(float fogEnd) {
  {
    // Out to the far plane, with a hole under the camera as wide as the fog's end: everywhere the
    // ground shows it is drawn in the fog's colour, which is the sky's, so nearer it would only
    // repaint the sky or lie under the street. Past the hole it hides what reaches under the
    // horizon. (Its corners stay past the fog's end, so none of it is tinted by its own colour.)
    MeshBuilder b(ground_);
    const float kGroundHole = std::min(fogEnd, kGroundHalf);
    const glm::vec4 c = hex(0x8A8A80);
    b.quadUp(-kGroundHalf, kGroundHalf, kGroundHole, kGroundHalf, kGroundY, c);
    b.quadUp(-kGroundHalf, kGroundHalf, -kGroundHalf, -kGroundHole, kGroundY, c);
    b.quadUp(-kGroundHalf, -kGroundHole, -kGroundHole, kGroundHole, kGroundY, c);
    b.quadUp(kGroundHole, kGroundHalf, -kGroundHole, kGroundHole, kGroundY, c);
    ground_.finish();
  }
  {
    // The same street pieces the road is laid from, end to end behind z = 0. The menu looks
    // back at them: what is hidden from views back up the street goes after the rest.
    const ModelKind* road = findModelKind("road");
    Mesh piece;
    std::vector<MeshVertex> hidden;
    for (int i = 0; road && i * road->extent.z < kBehindLength; ++i) {
      buildModel(*road, road->extent, static_cast<uint32_t>(i * 3 + 1), AnimationView{}, 0, piece, -1);
      const float z0 = -(static_cast<float>(i) + 1) * road->extent.z;
      for (size_t k = 0; k < piece.v.size(); ++k) {
        MeshVertex v = piece.v[k];
        v.p.z += z0;
        (k < piece.hiddenAheadFrom ? behind_.v : hidden).push_back(v);
      }
      behindLength_ = -z0;
    }
    behind_.ahead = -1;
    if (!hidden.empty()) behind_.hiddenAheadFrom = behind_.v.size();
    behind_.v.insert(behind_.v.end(), hidden.begin(), hidden.end());
    behind_.finish();
  }
  buildSkyline(skyline_);
}

const std::vector<Backdrop::Part>& Backdrop::partsFor(glm::dvec3 cam) {
  parts_.clear();
  // Behind the start: only when the camera is near enough to see it.
  if (cam.z < kGroundHalf) parts_.push_back({&behind_, glm::vec3(-cam), Part::Street});
  // Two cells of skyline around the camera, fixed in the world so they do not swim.
  const double cell = std::floor(cam.z / kSkylineCell) * kSkylineCell;
  for (double z : {cell - kSkylineCell, cell, cell + kSkylineCell})
    parts_.push_back({&skyline_, glm::vec3(glm::dvec3(0, 0, z) - cam), Part::Skyline});
  // The ground follows the camera across the plane.
  parts_.push_back({&ground_, glm::vec3(0, static_cast<float>(-cam.y), 0), Part::Ground});
  return parts_;
}

}  // namespace desktop
