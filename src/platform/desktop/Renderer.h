#pragma once
// Draws a scene with OpenGL 3.3 core: the world (every object whose renderer names a model
// kind, built in code, lit and fogged) seen from the object named "Main Camera", then the UI
// widgets on top. Meshes that do not move in themselves stay on the GPU, built once per kind,
// look and extent (for every object of a level when it appears, so that a drawn frame does not
// build one); each object is placed, lit and tinted by the shader. Posed characters and other
// meshes that change every frame are streamed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platform/desktop/GpuMesh.h"
#include "platform/desktop/Mesh.h"
#include "platform/desktop/ModelKinds.h"
#include "platform/desktop/StreetRows.h"

namespace engine {
class Scene;
class GameObject;
}  // namespace engine

namespace desktop {

class UiRenderer;
struct AnimationView;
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
  // Needs a current GL 3.3 core context; false with a message otherwise. Makes what the pages
  // need; the world's program and backdrop are made by prepareWorld.
  bool init(std::string& err);
  // The world's shaders and backdrop meshes: made by the first draw that shows the world, or
  // earlier by this (the window calls it once its first frame is shown). False with a message
  // when the driver refuses them.
  bool prepareWorld(std::string& err);
  // Draws world and UI into the current framebuffer of that size in pixels.
  void draw(const engine::Scene& scene, int width, int height);

  struct Stats {
    int objects = 0;   // objects drawn
    int vertices = 0;  // world vertices sent to be drawn (static and streamed)
    int streamed = 0;  // of which streamed this frame
    int meshesBuilt = 0;  // static meshes built for the first time in this draw
    int widgets = 0;
    int hiddenAhead = 0;   // vertices in view left out as hidden from a view ahead
    int behindStreet = 0;  // of the skyline, left out behind the street's buildings
  };
  const Stats& stats() const { return stats_; }

  // A ghost runner: a character model posed from its clip and drawn see-through at a place of
  // its own, in no object of the scene. Its size is that of the scene's own model of the same
  // kind (the player's), so that the two match.
  struct GhostLook {
    bool on = false;
    glm::dvec3 position{0};
    glm::dquat rotation{1, 0, 0, 0};
    std::string model, clip;
    float clipTime = 0, clipLength = 0;
    glm::vec3 colour{1};
  };
  void setGhost(const GhostLook& g) { ghost_ = g; }
  static constexpr float kGhostAlpha = 0.45f;

  // Told before and after each group of draws, for measuring what a frame costs (a benchmark
  // counts the pixels of each; the game sets none).
  struct Probe {
    enum Group { Level, Backdrop, SeeThrough, Ui, Count };
    virtual ~Probe() = default;
    virtual void begin(Group g) = 0;
    virtual void end(Group g) = 0;
  };
  void setProbe(Probe* p) { probe_ = p; }
  // Sends what a view ahead cannot see too (for comparing pictures with and without it): the
  // parts of models set aside as hidden ahead, and the skyline behind the street's buildings.
  void setSendHiddenAhead(bool on) { sendHiddenAhead_ = on; }

  // The fog starts past where the road of the next two seconds ends even at the top speed
  // level (2 s at 360 units a second, seen from 30 behind), and is full just inside the far
  // plane; colours far off get more contrast, in full from kFarContrastAt on.
  static constexpr float kFogStart = 640, kFogEnd = 1080, kFar = 1100, kNear = 1.0f;
  static constexpr float kFarContrastAt = 450, kFarContrast = 0.85f;

 private:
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
  // One object's draw: a static mesh's visible chunks (ranges into firsts_ / counts_ / offsets_) or a
  // range of this frame's stream, with where and how it is drawn.
  struct DrawItem {
    const GpuMesh* mesh;  // null: streamed
    int first, count;     // mesh: ranges in firsts_ / counts_; stream: vertices
    glm::mat3 basis, rot;
    glm::vec3 offset;
    glm::vec4 tint;
    float minLight;
    float depth;  // along the view, for the order of drawing
  };
  struct Looks {
    const ModelKind* kind;
    glm::vec3 extent;
  };

  void drawWorld(const engine::Scene& scene, int width, int height);
  void drawUi(const engine::Scene& scene, int width, int height, std::optional<int> cover);
  // The solid quads of the widgets built for this frame (see UiRenderer::build).
  void drawUiOpaque();
  // Builds the static meshes of every object the scene holds (shown or not) that are missing.
  void prepare(const engine::Scene& scene);
  // The same for the objects a template describes (searched through its whole definition).
  void prepareTemplate(const nlohmann::json& def, float time);
  // Draws each runner's model once into a texture that the pages show as its portrait.
  void makePortraits(const engine::Scene& scene);
  Looks looksOf(const engine::GameObject& obj) const;
  MeshKey keyFor(const engine::GameObject& obj, const ModelKind* kind, glm::vec3 extent) const;
  const GpuMesh& staticMesh(const MeshKey& key, glm::vec3 extent, float time);
  // Adds obj's draw to items: its static mesh's chunks in view, or its posed mesh streamed.
  bool addDraw(const engine::GameObject& obj, const ModelKind* kind, glm::vec3 extent, float time, DrawItem& item,
               const glm::vec4* planes);
  // `ahead`: the view is one ahead for the mesh, whose part hidden ahead is left out; `rows`:
  // chunks they hide are left out too.
  void addChunks(const GpuMesh& mesh, DrawItem& item, float maxScale, const glm::vec4* planes, bool ahead = false,
                 const StreetRows* rows = nullptr, glm::vec2 eye = {});
  // Whether the view sees the item's model as a view ahead (see looksAhead).
  bool viewsAhead(const DrawItem& item) const;
  // Poses `kind` for the clip `view` shows and appends it to this frame's stream as item's draw.
  bool streamPosed(const ModelKind& kind, glm::vec3 extent, const AnimationView& view, float time, DrawItem& item);
  void drawItems(const std::vector<DrawItem>& items, Probe::Group group);
  // Adds the ghost's draw to the see-through ones, sized like `like` (the scene's own model of its kind).
  void addGhost(const engine::GameObject* like, const glm::dvec3& camPos, const glm::vec3& camForward, float time);
  void uploadStream();

  unsigned program_ = 0, streamVao_ = 0, streamVbo_ = 0;
  int uViewProj_ = -1, uFog_ = -1, uFarContrast_ = -1, uFogColor_ = -1, uSun_ = -1, uBasis_ = -1, uRot_ = -1, uOffset_ = -1, uTint_ = -1,
      uRecolour_ = -1, uMinLight_ = -1;
  size_t streamCapacity_ = 0;
  std::unordered_map<MeshKey, GpuMesh, MeshKeyHash> meshes_;
  std::unordered_map<std::string, const ModelKind*> kindByName_;
  const engine::Scene* preparedScene_ = nullptr;
  size_t preparedObjects_ = 0;  // the most objects the level has held since it was prepared
  Mesh scratch_;
  std::vector<GpuVertex> packing_, stream_;
  std::vector<DrawItem> solid_, seeThrough_, backdropItems_;
  std::vector<int> firsts_, counts_;
  std::vector<const void*> offsets_;  // firsts_ as places in the mesh's index buffer
  std::unordered_map<const Mesh*, GpuMesh> backdropMeshes_;
  std::unique_ptr<UiRenderer> ui_;
  bool portraitsMade_ = false;
  std::string worldError_;  // why prepareWorld failed; it is not tried again
  bool worldErrorSaid_ = false;
  std::unique_ptr<Backdrop> backdrop_;
  StreetRows streetRows_;
  Stats stats_;
  Probe* probe_ = nullptr;
  bool sendHiddenAhead_ = false;
  glm::vec3 cornerRays_[4]{};  // the view's corner directions this frame, camera-relative world
  GhostLook ghost_;
};

}  // namespace desktop
