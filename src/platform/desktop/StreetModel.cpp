#include "platform/desktop/StreetModel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace desktop {

using glm::vec3;
using glm::vec4;

namespace {

// Small deterministic generator for the look of a street piece.
struct Rng {
  uint32_t s;
  float next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>((s >> 8) & 0xFFFFFF) / 16777216.0f;
  }
  float range(float a, float b) { return a + (b - a) * next(); }
};

// ---- the street ---------------------------------------------------------------------------

const vec4 kBuildingColours[] = {hex(0xC9A27E), hex(0xB5651D), hex(0x8E9AAF), hex(0xD9CAB3),
                                 hex(0x6D6875), hex(0xE5989B), hex(0xA3B18A), hex(0x9C6644)};

}  // namespace

void buildStreet(MeshBuilder& b, vec3 e, uint32_t variant) {
  const float L = e.z;
  const vec4 asphalt = hex(0x4A4A50), mark = hex(0xF2F2F2), kerb = hex(0xB8B8B8), walk = hex(0x9A9690);
  b.boxLH({-22.5f, -1.0f, 0}, {22.5f, 0, L}, asphalt);
  // Dashed markings between the lanes.
  for (float z = 4; z + 8 <= L; z += 20)
    for (float x : {-7.5f, 7.5f}) b.quadUp(x - 0.5f, x + 0.5f, z, z + 8, 0.06f, mark);
  // Edge lines.
  b.quadUp(-22.0f, -21.4f, 0, L, 0.06f, hex(0xE9C46A));
  b.quadUp(21.4f, 22.0f, 0, L, 0.06f, hex(0xE9C46A));
  // Kerbs and pavements.
  for (float s : {-1.0f, 1.0f}) {
    b.boxLH({s > 0 ? 22.5f : -23.5f, -1.0f, 0}, {s > 0 ? 23.5f : -22.5f, 0.8f, L}, kerb);
    b.boxLH({s > 0 ? 23.5f : -32.0f, -1.0f, 0}, {s > 0 ? 32.0f : -23.5f, 0.6f, L}, walk);
  }
  (void)variant;
}

namespace {

// Where the buildings stand and what a view ahead sees of them (see looksAhead): each building
// spans x from kFacade out, its neighbours along the street kBuildingGap apart.
constexpr float kFacade = 33, kBuildingGap = 1;
// A roof overhangs its walls this much at the front and at the ends, and is this thick.
constexpr float kRoofFront = 0.6f, kRoofEnds = 0.4f, kRoofHigh = 1.2f;
// A ray of a view ahead goes at most kAheadSideways across and kAheadDown down per unit forward.
// Of a building's side that faces the runner, such a ray reaches past the nearer neighbour only
// near the street (it crosses the gap within kAheadSideways * kBuildingGap of where it entered
// it), near the neighbour's back (where it may come from behind the neighbour, with nothing in
// the way) or a little under the neighbour's top (falling past the far edge of its roof, it
// drops at most (kBuildingGap - kRoofEnds) * kAheadDown - kRoofHigh below the wall's top before
// it meets the side). Views that go further aside or down (the glider's) send everything.
constexpr float kAheadSideways = 1.5f, kAheadDown = 2.5f, kAheadEyeHalfWidth = 32;
constexpr float kSeenPastGap = kAheadSideways * kBuildingGap + 0.5f, kUnderNeighbour = 0.5f;
static_assert((kBuildingGap - kRoofEnds) * kAheadDown - kRoofHigh < kUnderNeighbour);

// The quad a b c d turned to face `outward` (the rows on the left are mirrored).
void quadFacing(MeshBuilder& b, vec3 outward, vec3 p, vec3 q, vec3 r, vec3 t, vec4 col) {
  if (glm::dot(glm::cross(q - p, r - p), outward) > 0)
    b.quad(p, q, r, t, col);
  else
    b.quad(t, r, q, p, col);
}

// MeshBuilder::strip turned to face `outward`.
void stripFacing(MeshBuilder& b, vec3 outward, const vec3* first, int n, const vec3* second, int m, vec4 col) {
  if (glm::dot(glm::cross(first[n - 1] - first[0], second[m - 1] - first[0]), outward) > 0)
    b.strip(first, n, second, m, col);
  else
    b.strip(second, m, first, n, col);
}

// The nearer neighbour of a building in its row: how high and how deep (0 if none in the piece).
struct Neighbour {
  float height = 0, depth = 0;
};

// A building's box from l to h whose street side is at x0 (its back at the other x): the faces
// of Mesh::box, but of the side facing back against `ahead` (the runner's -z) what a view ahead
// cannot see past the nearer neighbour is kept aside, and so are the faces no view ahead faces
// (the far side, the back and the bottom). On it the roof, a slab a little wider than the walls,
// of which only the rim underneath is drawn (the rest lies on the building, never seen).
void buildingBox(MeshBuilder& b, vec3 l, vec3 h, float x0, Neighbour before, vec4 col, vec4 roof, float ahead) {
  const bool right = x0 == l.x;  // the street side faces -x
  const float dir = right ? 1.0f : -1.0f, depth = h.x - l.x, x1 = x0 + dir * depth;
  const vec3 outZ(0, 0, -ahead);
  // The side a view ahead faces and the back, and the roof's ends beyond them.
  const float zFace = ahead > 0 ? l.z : h.z, zBack = ahead > 0 ? h.z : l.z;
  const float zr0 = l.z - kRoofEnds, zr1 = h.z + kRoofEnds;
  const float zrFace = ahead > 0 ? zr0 : zr1, zrBack = ahead > 0 ? zr1 : zr0;
  // The corners along the top edge of the side facing -z, which the roof's rim meets.
  float sideTop[4] = {x0, x1};
  int sideCorners = 2;
  // Hidden: from kSeenPastGap off the street to kSeenPastGap short of the neighbour's back, up
  // to kUnderNeighbour under its top.
  const float cut = std::clamp(before.height - kUnderNeighbour, l.y, h.y);
  const float from = kSeenPastGap, to = std::min(depth, before.depth - kSeenPastGap);
  if (cut > l.y && to > from) {
    // Three columns: the strip along the street and the rest beyond the hidden part, whose
    // edges have a corner where the cut meets them (so that every neighbour meets edge to
    // edge), and between them the part above the cut and the part below it set aside.
    const float xa = x0 + dir * from, xb = x0 + dir * to, z = zFace;
    const vec3 street[] = {{x0, l.y, z}, {x0, h.y, z}};
    const vec3 innerA[] = {{xa, l.y, z}, {xa, cut, z}, {xa, h.y, z}};
    stripFacing(b, outZ, street, 2, innerA, 3, col);
    quadFacing(b, outZ, {xa, cut, z}, {xa, h.y, z}, {xb, h.y, z}, {xb, cut, z}, col);
    if (to < depth) {
      const vec3 innerB[] = {{xb, l.y, z}, {xb, cut, z}, {xb, h.y, z}};
      const vec3 back[] = {{x1, l.y, z}, {x1, h.y, z}};
      stripFacing(b, outZ, innerB, 3, back, 2, col);
    }
    b.setHiddenAhead(true);
    quadFacing(b, outZ, {xa, l.y, z}, {xa, cut, z}, {xb, cut, z}, {xb, l.y, z}, col);
    b.setHiddenAhead(false);
    sideTop[1] = xa;
    sideTop[2] = xb;
    sideTop[3] = x1;
    sideCorners = to < depth ? 4 : 3;
  } else {
    quadFacing(b, outZ, {l.x, l.y, zFace}, {l.x, h.y, zFace}, {h.x, h.y, zFace}, {h.x, l.y, zFace}, col);
  }
  const auto minusX = [&] { b.quad({l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z}, {l.x, l.y, l.z}, col); };
  const auto plusX = [&] { b.quad({h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}, col); };
  if (right)
    minusX();
  else
    plusX();
  b.quad({l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z}, col);  // +y
  b.setHiddenAhead(true);
  quadFacing(b, -outZ, {h.x, l.y, zBack}, {h.x, h.y, zBack}, {l.x, h.y, zBack}, {l.x, l.y, zBack}, col);
  if (right)
    plusX();
  else
    minusX();
  b.quad({l.x, l.y, h.z}, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, col);  // -y
  b.setHiddenAhead(false);

  const float y = h.y, top = h.y + kRoofHigh, xr = x0 - dir * kRoofFront;
  const vec3 down(0, -1, 0), outX(-dir, 0, 0);
  {
    // The rim underneath: along the street, then across both ends.
    const vec3 outer[] = {{xr, y, zr0}, {xr, y, zr1}};
    const vec3 inner[] = {{x0, y, zr0}, {x0, y, l.z}, {x0, y, h.z}, {x0, y, zr1}};
    stripFacing(b, down, outer, 2, inner, 4, roof);
    vec3 edge[4];
    for (int i = 0; i < sideCorners; ++i) edge[i] = {sideTop[i], y, zFace};
    const vec3 end[] = {{x0, y, zrFace}, {x1, y, zrFace}};
    stripFacing(b, down, end, 2, edge, sideCorners, roof);
    quadFacing(b, down, {x0, y, zBack}, {x0, y, zrBack}, {x1, y, zrBack}, {x1, y, zBack}, roof);
  }
  for (const float z : {zr0, zr1}) {
    const vec3 lower[] = {{xr, y, z}, {x0, y, z}, {x1, y, z}};
    const vec3 upper[] = {{xr, top, z}, {x1, top, z}};
    stripFacing(b, vec3(0, 0, z < l.z ? -1 : 1), lower, 3, upper, 2, roof);
  }
  quadFacing(b, outX, {xr, y, zr0}, {xr, top, zr0}, {xr, top, zr1}, {xr, y, zr1}, roof);
  quadFacing(b, vec3(0, 1, 0), {xr, top, zr0}, {xr, top, zr1}, {x1, top, zr1}, {x1, top, zr0}, roof);
  b.setHiddenAhead(true);
  quadFacing(b, -outX, {x1, y, zr0}, {x1, top, zr0}, {x1, top, zr1}, {x1, y, zr1}, roof);
  b.setHiddenAhead(false);
}

}  // namespace

void buildBuildings(MeshBuilder& b, vec3 e, uint32_t variant, float ahead) {
  const float L = e.z, outer = std::max(36.0f, e.x * 0.5f), maxH = std::max(10.0f, e.y);
  const vec4 glass = hex(0x2E3A4D), glassLit = hex(0x5B7DB1), roof = hex(0x5A5A5A), door = hex(0x3D2B1F);
  for (float s : {-1.0f, 1.0f}) {
    Rng r{variant * 2654435761u + (s > 0 ? 17u : 91u)};
    float z = 0;
    // The first building of a row a view ahead meets has its neighbour in another piece, or
    // none: nothing is cut. Looking back (-z), a building's nearer neighbour is the next one
    // laid, so each box waits for it.
    Neighbour before;
    struct Box {
      vec3 l, h;
      float x0;
      vec4 col;
    };
    std::optional<Box> waiting;
    while (z < L - 4) {
      float len = std::min(L - z, r.range(24, 52));
      float hgt = maxH * r.range(0.45f, 1.0f);
      float depth = std::min(outer - kFacade, r.range(14, 26));
      float x0 = kFacade, x1 = kFacade + depth;
      vec4 col = kBuildingColours[static_cast<int>(r.next() * 8) & 7];
      float zs = z + kBuildingGap * 0.5f, ze = z + len - kBuildingGap * 0.5f;
      auto X = [&](float x) { return s * x; };
      const Box box{{std::min(X(x0), X(x1)), 0, zs}, {std::max(X(x0), X(x1)), hgt, ze}, X(x0), col};
      if (ahead > 0) {
        buildingBox(b, box.l, box.h, box.x0, before, box.col, roof, ahead);
        before = {hgt, depth};
      } else {
        if (waiting) buildingBox(b, waiting->l, waiting->h, waiting->x0, {hgt, depth}, waiting->col, roof, ahead);
        waiting = box;
      }
      // Window bands on the street side, a shop front at the bottom.
      float face = X(x0 - 0.05f);
      float sign = -s;  // the street side faces the road centre
      for (float y = 8; y + 3 < hgt - 2; y += 6.5f)
        b.quadFacingX(sign, face, y, y + 3.2f, zs + 2, ze - 2, r.next() < 0.25f ? glassLit : glass);
      b.quadFacingX(sign, face, 0.8f, 5.5f, zs + 3, zs + 3 + std::min(10.0f, len * 0.35f), glassLit);
      b.quadFacingX(sign, face, 0.6f, 5.0f, ze - 7, ze - 3, door);
      z += len;
    }
    if (waiting) buildingBox(b, waiting->l, waiting->h, waiting->x0, Neighbour{}, waiting->col, roof, ahead);
    // Street lamps along the pavement.
    for (float lz = 30; lz < L; lz += 75) {
      float x = s * 30.5f;
      b.boxLH({x - 0.35f, 0.6f, lz - 0.35f}, {x + 0.35f, 15, lz + 0.35f}, hex(0x3C3C3C));
      b.boxLH({std::min(x, x - s * 4), 14.6f, lz - 0.3f}, {std::max(x, x - s * 4), 15.2f, lz + 0.3f}, hex(0x3C3C3C));
      b.box({x - s * 4, 14.4f, lz}, {1.4f, 0.6f, 1.0f}, hex(0xFFF3B0));
    }
  }
}


std::optional<BuildingRows> buildingRowsOf(std::string_view kind, glm::vec3 e) {
  if (kind != "road" && kind != "buildings") return std::nullopt;
  const float outer = std::max(36.0f, e.x * 0.5f), maxH = std::max(10.0f, e.y);
  // As buildBuildings draws them: the lowest and shallowest a building can be; a row starts half
  // a gap in and stops once less than 4 is left, so that two pieces leave at most 5 between.
  return BuildingRows{kFacade, kFacade + std::min(outer - kFacade, 14.0f), maxH * 0.45f, e.z, 4 + 2 * kBuildingGap * 0.5f};
}

bool looksAhead(glm::vec3 eye, const glm::vec3 rays[4]) {
  if (eye.y <= 0 || std::fabs(eye.x) >= kAheadEyeHalfWidth) return false;
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 d = rays[i];
    if (d.z <= 0 || std::fabs(d.x) > kAheadSideways * d.z || -d.y > kAheadDown * d.z) return false;
  }
  return true;
}

}  // namespace desktop
