#pragma once
// Low-poly geometry built in code: flat-shaded triangles with a colour per face, composed of
// boxes, cylinders, wedges and flat decals under a current part transform.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace desktop {

struct MeshVertex {
  glm::vec3 p;
  glm::vec3 n;
  glm::vec4 c;
  bool main;  // part of the model's main colour, which the object's colour replaces
};

// Model-space triangles (three vertices each).
struct Mesh {
  std::vector<MeshVertex> v;
  glm::vec3 lo{0}, hi{0};  // bounds, filled by finish()
  // The triangles from this vertex on are hidden from every view that looks ahead down the
  // street (see looksAhead in StreetModel.h); the renderer sends them only for other views.
  size_t hiddenAheadFrom = SIZE_MAX;
  // Ahead is +z (1), or -z (-1) for a mesh built to be seen looking back up the street.
  float ahead = 1;
  bool hasHiddenAhead() const { return hiddenAheadFrom < v.size(); }
  void clear() {
    v.clear();
    hiddenAheadFrom = SIZE_MAX;
    ahead = 1;
  }
  // Fills the bounds; a mesh with no hidden part marks its end.
  void finish();
};

class MeshBuilder {
 public:
  explicit MeshBuilder(Mesh& m) : m_(m), out_(&m.v) {}

  // Every shape is placed through this transform (a part's joint frame).
  void setFrame(const glm::mat4& f) { frame_ = f; }
  // Shapes emitted while on carry the model's main colour.
  void setMain(bool on) { main_ = on; }
  // Shapes emitted while on are hidden from a view ahead: they are kept aside and put after
  // everything else by endHiddenAhead(), which the model's builder calls once at its end.
  void setHiddenAhead(bool on) { out_ = on ? &aside_ : &m_.v; }
  void endHiddenAhead();
  const glm::mat4& frame() const { return frame_; }

  // Axis-aligned box in the current frame.
  void box(glm::vec3 center, glm::vec3 size, glm::vec4 color);
  // Box from lo to hi corners.
  void boxLH(glm::vec3 lo, glm::vec3 hi, glm::vec4 color) { box((lo + hi) * 0.5f, hi - lo, color); }
  // Cylinder around the axis (0 = x, 1 = y, 2 = z) through center; `sides` facets.
  void cylinder(glm::vec3 center, float radius, float length, int axis, int sides, glm::vec4 color);
  // A ramp: a box whose top falls from full height at z = lo.z to `lowFrac` of it at z = hi.z.
  void wedge(glm::vec3 lo, glm::vec3 hi, float lowFrac, glm::vec4 color);
  // Flat horizontal quad facing up at height y (decals on the road).
  void quadUp(float x0, float x1, float z0, float z1, float y, glm::vec4 color);
  // Vertical quad facing -z (towards a runner coming from behind) or +x / -x.
  void quadFacingNegZ(float x0, float x1, float y0, float y1, float z, glm::vec4 color);
  void quadFacingX(float sign, float x, float y0, float y1, float z0, float z1, glm::vec4 color);
  // Flat disc facing up; `sides` facets.
  void discUp(glm::vec3 center, float radius, int sides, glm::vec4 color);
  // Double pyramid (gem) centred on c.
  void gem(glm::vec3 c, float radius, float halfHeight, int sides, glm::vec4 color);
  // A blob of triangles facing up whose colour fades to transparent at the rim.
  void softDisc(glm::vec3 center, float radius, int sides, glm::vec4 color);
  // A rough sphere (for halos and auras).
  void sphere(glm::vec3 center, glm::vec3 radii, int rings, int sides, glm::vec4 color);

  void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 color);
  void triColors(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 ca, glm::vec4 cb, glm::vec4 cc);
  void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 color);  // a b c d in order
  // A flat convex polygon whose corners lie on two parallel lines, `n` of them on the first
  // (in order) and `m` on the second (in the same direction); triangles join the two lines as
  // a zipper, so that a neighbour sharing any of those corners meets it edge to edge (no
  // corner in the middle of another's edge, which leaves pinholes in the picture). The
  // winding follows first[0] -> first[n-1] -> second[m-1] as a, b, c of a quad.
  void strip(const glm::vec3* first, int n, const glm::vec3* second, int m, glm::vec4 color);

 private:
  Mesh& m_;
  std::vector<MeshVertex>* out_;
  std::vector<MeshVertex> aside_;
  glm::mat4 frame_{1.0f};
  bool main_ = false;
};

// Colour helpers.
inline glm::vec4 rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
inline glm::vec4 hex(uint32_t v, float a = 1.0f) {
  return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, a};
}

}  // namespace desktop
