#pragma once
// Draws a scene with OpenGL 3.3 core: the world (every object whose renderer names a model
// kind, built in code, lit and fogged, one streamed vertex buffer a frame) seen from the object
// named "Main Camera", then the UI widgets on top.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/Mesh.h"
#include "platform/desktop/ModelKinds.h"

namespace engine {
class Scene;
class GameObject;
}  // namespace engine

namespace desktop {

class UiRenderer;
class Backdrop;

// The camera's projection: about 60 degrees high, widened so the three lanes fit a tall window.
struct CameraLens {
  float verticalFovDeg;
  static CameraLens forAspect(float aspect);
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  // Needs a current GL 3.3 core context; false with a message otherwise.
  bool init(std::string& err);
  // Draws world and UI into the current framebuffer of that size in pixels.
  void draw(const engine::Scene& scene, int width, int height);

  struct Stats {
    int objects = 0;   // objects drawn
    int vertices = 0;  // world vertices streamed
    int widgets = 0;
  };
  const Stats& stats() const { return stats_; }

  static constexpr float kFogStart = 320, kFogEnd = 1000, kFar = 1100, kNear = 1.0f;

 private:
  struct GpuVertex {
    float x, y, z;
    uint8_t c[4];
  };
  struct MeshKey {
    const ModelKind* kind;
    uint32_t variant;
    int32_t ex, ey, ez;
    bool operator==(const MeshKey& o) const {
      return kind == o.kind && variant == o.variant && ex == o.ex && ey == o.ey && ez == o.ez;
    }
  };
  struct MeshKeyHash {
    size_t operator()(const MeshKey& k) const;
  };
  struct SeeThroughRange {
    size_t begin, end;
    float depth;
  };

  void drawWorld(const engine::Scene& scene, int width, int height);
  const Mesh& meshFor(const engine::GameObject& obj, const ModelKind* kind, glm::vec3 extent, float time);
  void emit(const Mesh& mesh, const glm::mat3& basis, const glm::mat3& rot, glm::vec3 offset, glm::vec4 tint,
            float minLight, bool skipBackFaces, const glm::vec4* planes, std::vector<GpuVertex>& out);
  void upload(const std::vector<GpuVertex>& verts);

  unsigned program_ = 0, vao_ = 0, vbo_ = 0;
  int uViewProj_ = -1, uFog_ = -1, uFogColor_ = -1;
  size_t vboCapacity_ = 0;
  std::unordered_map<MeshKey, Mesh, MeshKeyHash> meshes_;
  std::unordered_map<std::string, const ModelKind*> kindByName_;
  Mesh scratch_;
  std::vector<GpuVertex> solid_, seeThrough_, sorted_;
  std::vector<SeeThroughRange> ranges_, solidRanges_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<Backdrop> backdrop_;
  Stats stats_;
};

}  // namespace desktop
