#pragma once
// Low-poly geometry built in code: flat-shaded triangles with a colour per face, composed of
// boxes, cylinders, wedges and flat decals under a current part transform.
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
  void clear() { v.clear(); }
  void finish();
};

class MeshBuilder {
 public:
  explicit MeshBuilder(Mesh& m) : m_(m) {}

  // Every shape is placed through this transform (a part's joint frame).
  void setFrame(const glm::mat4& f) { frame_ = f; }
  // Shapes emitted while on carry the model's main colour.
  void setMain(bool on) { main_ = on; }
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

 private:
  Mesh& m_;
  glm::mat4 frame_{1.0f};
  bool main_ = false;
};

// Colour helpers.
inline glm::vec4 rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
inline glm::vec4 hex(uint32_t v, float a = 1.0f) {
  return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, a};
}

}  // namespace desktop
