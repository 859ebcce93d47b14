/*
 * Turns simple shapes into flat-shaded triangles. The shapes split into quads and triangles that
 * all end in triColors, which applies the current frame, works out the face's normal and appends
 * three vertices to whichever list out_ points at. While hidden-ahead shapes are being built that
 * list is aside_, and endHiddenAhead later puts its content behind everything else. Mesh::finish
 * has to come last, as it measures just the vertices already in v.
 */
#include "platform/desktop/Mesh.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {
constexpr float kPi = 3.14159265358979f;
}

void Mesh::finish() {
  // Turns the initial SIZE_MAX into the vertex count, so the value can serve as an end index and
  // hasHiddenAhead() stays false.
  hiddenAheadFrom = std::min(hiddenAheadFrom, v.size());
  if (v.empty()) {
    lo = hi = glm::vec3(0);
    return;
  }
  lo = hi = v[0].p;
  for (const MeshVertex& x : v) {
    lo = glm::min(lo, x.p);
    hi = glm::max(hi, x.p);
  }
}

// Outward normal = cross(b - a, c - a); the renderer culls by the same winding.
void MeshBuilder::triColors(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 ca, glm::vec4 cb, glm::vec4 cc) {
  glm::vec3 wa = glm::vec3(frame_ * glm::vec4(a, 1));
  glm::vec3 wb = glm::vec3(frame_ * glm::vec4(b, 1));
  glm::vec3 wc = glm::vec3(frame_ * glm::vec4(c, 1));
  // Taken after the transform, so a frame that stretches unevenly still gives a true normal; a
  // mirroring frame would turn faces inward.
  glm::vec3 n = glm::cross(wb - wa, wc - wa);
  float len = glm::length(n);
  // len is twice the triangle's area. Collapsed triangles are dropped before the division, so a
  // call may add no vertices.
  if (len < 1e-12f) return;
  n /= len;
  out_->push_back({wa, n, ca, main_});
  out_->push_back({wb, n, cb, main_});
  out_->push_back({wc, n, cc, main_});
}

// Call it after the last shape: whatever is added later lands behind hiddenAheadFrom and counts as
// hidden.
void MeshBuilder::endHiddenAhead() {
  out_ = &m_.v;
  if (aside_.empty()) return;
  m_.hiddenAheadFrom = m_.v.size();
  m_.v.insert(m_.v.end(), aside_.begin(), aside_.end());
  aside_.clear();
}

// Emits (n - 1) + (m - 1) triangles; n and m must be at least 1.
void MeshBuilder::strip(const glm::vec3* first, int n, const glm::vec3* second, int m, glm::vec4 color) {
  // Walks both lines together, each step closing a triangle with the next corner of the line
  // whose next corner is nearer along them.
  const glm::vec3 along = first[n - 1] - first[0];
  int i = 0, j = 0;
  while (i < n - 1 || j < m - 1) {
    // Distances are measured along the first line and ties advance it. With first at 0, 5, 10 and
    // second at 0, 10, it steps first, first, second. The index tests come before the reads, so
    // neither line is overrun.
    const bool stepFirst =
        j == m - 1 || (i < n - 1 && glm::dot(first[i + 1] - first[0], along) <= glm::dot(second[j + 1] - first[0], along));
    if (stepFirst) {
      tri(first[i], first[i + 1], second[j], color);
      ++i;
    } else {
      tri(first[i], second[j + 1], second[j], color);
      ++j;
    }
  }
}

void MeshBuilder::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color) { triColors(a, b, c, color, color, color); }

void MeshBuilder::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color) {
  tri(a, b, c, color);
  tri(a, c, d, color);
}

// One negative component in s would swap l and h on that axis and turn the faces inward.
void MeshBuilder::box(glm::vec3 c, glm::vec3 s, glm::vec4 color) {
  glm::vec3 l = c - s * 0.5f, h = c + s * 0.5f;
  // Each face listed so that cross(b - a, c - a) points outwards.
  quad({l.x, l.y, l.z}, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z}, color);  // -z
  quad({h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}, {l.x, l.y, h.z}, color);  // +z
  quad({l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z}, {l.x, l.y, l.z}, color);  // -x
  quad({h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}, color);  // +x
  quad({l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z}, color);  // +y
  quad({l.x, l.y, h.z}, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, color);  // -y
}

void MeshBuilder::wedge(glm::vec3 l, glm::vec3 h, float lowFrac, glm::vec4 color) {
  float yTopFront = h.y;                             // at z = l.z
  // With l.y = 0, h.y = 8 and lowFrac = 0.25 the back edge is 2 high.
  float yTopBack = l.y + (h.y - l.y) * lowFrac;      // at z = h.z
  glm::vec3 a{l.x, l.y, l.z}, b{l.x, yTopFront, l.z}, c{h.x, yTopFront, l.z}, d{h.x, l.y, l.z};
  glm::vec3 e{l.x, l.y, h.z}, f{l.x, yTopBack, h.z}, g{h.x, yTopBack, h.z}, k{h.x, l.y, h.z};
  quad(a, b, c, d, color);  // -z
  quad(k, g, f, e, color);  // +z
  quad(e, f, b, a, color);  // -x
  quad(d, c, g, k, color);  // +x
  quad(b, f, g, c, color);  // sloped top
  quad(e, a, d, k, color);  // bottom
}

void MeshBuilder::cylinder(glm::vec3 c, float r, float len, int axis, int sides, glm::vec4 color) {
  // Local basis: u, w span the cross-section, a is the axis.
  glm::vec3 a(0), u(0), w(0);
  // Taking the next two axes cyclically keeps u x w = a for all three choices, which the winding
  // below relies on.
  a[axis] = 1;
  u[(axis + 1) % 3] = 1;
  w[(axis + 2) % 3] = 1;
  glm::vec3 p0 = c - a * (len * 0.5f), p1 = c + a * (len * 0.5f);
  for (int i = 0; i < sides; ++i) {
    float t0 = 2 * kPi * i / sides, t1 = 2 * kPi * (i + 1) / sides;
    glm::vec3 d0 = (u * std::cos(t0) + w * std::sin(t0)) * r;
    glm::vec3 d1 = (u * std::cos(t1) + w * std::sin(t1)) * r;
    // u x w = a, so going round from d0 to d1 turns about +a.
    quad(p0 + d0, p0 + d1, p1 + d1, p1 + d0, color);
    // The end caps are fans round p1 and p0, wound oppositely so that each faces away from the
    // middle.
    tri(p1, p1 + d0, p1 + d1, color);
    tri(p0, p0 + d1, p0 + d0, color);
  }
}

void MeshBuilder::quadUp(float x0, float x1, float z0, float z1, float y, glm::vec4 color) {
  quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, color);
}

void MeshBuilder::quadFacingNegZ(float x0, float x1, float y0, float y1, float z, glm::vec4 color) {
  quad({x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}, color);
}

// Running z the other way flips the facing; a sign of 0 counts as -x.
void MeshBuilder::quadFacingX(float sign, float x, float y0, float y1, float z0, float z1, glm::vec4 color) {
  if (sign > 0)
    quad({x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}, color);
  else
    quad({x, y0, z1}, {x, y1, z1}, {x, y1, z0}, {x, y0, z0}, color);
}

void MeshBuilder::discUp(glm::vec3 c, float r, int sides, glm::vec4 color) {
  for (int i = 0; i < sides; ++i) {
    float t0 = 2 * kPi * i / sides, t1 = 2 * kPi * (i + 1) / sides;
    glm::vec3 a = c + glm::vec3(std::cos(t0) * r, 0, std::sin(t0) * r);
    glm::vec3 b = c + glm::vec3(std::cos(t1) * r, 0, std::sin(t1) * r);
    // Angles run from +x to +z, so b goes before a to face up.
    tri(c, b, a, color);
  }
}

void MeshBuilder::softDisc(glm::vec3 c, float r, int sides, glm::vec4 color) {
  // The rim keeps the colour and loses just its alpha, so the fade doesn't darken.
  glm::vec4 rim = color;
  rim.a = 0;
  for (int i = 0; i < sides; ++i) {
    float t0 = 2 * kPi * i / sides, t1 = 2 * kPi * (i + 1) / sides;
    glm::vec3 a = c + glm::vec3(std::cos(t0) * r, 0, std::sin(t0) * r);
    glm::vec3 b = c + glm::vec3(std::cos(t1) * r, 0, std::sin(t1) * r);
    triColors(c, b, a, color, rim, rim);
  }
}

void MeshBuilder::gem(glm::vec3 c, float r, float hh, int sides, glm::vec4 color) {
  glm::vec3 top = c + glm::vec3(0, hh, 0), bottom = c - glm::vec3(0, hh, 0);
  for (int i = 0; i < sides; ++i) {
    float t0 = 2 * kPi * i / sides, t1 = 2 * kPi * (i + 1) / sides;
    glm::vec3 a = c + glm::vec3(std::cos(t0) * r, 0, std::sin(t0) * r);
    glm::vec3 b = c + glm::vec3(std::cos(t1) * r, 0, std::sin(t1) * r);
    tri(top, b, a, color);
    tri(bottom, a, b, color * glm::vec4(0.8f, 0.85f, 1.0f, 1.0f));
  }
}

void MeshBuilder::sphere(glm::vec3 c, glm::vec3 rad, int rings, int sides, glm::vec4 color) {
  auto at = [&](int ring, int side) {
    float phi = kPi * ring / rings;  // 0 at the top
    float th = 2 * kPi * side / sides;
    return c + rad * glm::vec3(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      glm::vec3 a = at(i, j), b = at(i, j + 1), d = at(i + 1, j), e = at(i + 1, j + 1);
      // At either pole two corners of one triangle coincide, so it is skipped: 4 rings and 8 sides
      // give 48 triangles.
      if (i > 0) tri(a, b, d, color);
      if (i + 1 < rings) tri(b, e, d, color);
    }
}

}  // namespace desktop
