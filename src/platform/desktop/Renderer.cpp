#include "platform/desktop/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "platform/desktop/Backdrop.h"
#include "platform/desktop/GlUtil.h"
#include "platform/desktop/Models.h"
#include "platform/desktop/NearFade.h"
#include "platform/desktop/UiRenderer.h"

namespace desktop {

namespace {

const char* kWorldVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aCol;
uniform mat4 uViewProj;
uniform vec2 uFog;  // start, end
out vec4 vCol;
out float vFog;
void main() {
  gl_Position = uViewProj * vec4(aPos, 1.0);
  vCol = aCol;
  vFog = clamp((uFog.y - length(aPos)) / (uFog.y - uFog.x), 0.0, 1.0);
}
)";

const char* kWorldFs = R"(#version 330 core
in vec4 vCol;
in float vFog;
uniform vec3 uFogColor;
out vec4 frag;
void main() { frag = vec4(mix(uFogColor, vCol.rgb, vFog), vCol.a * mix(0.0, 1.0, vFog)); }
)";

const glm::vec3 kSky(0.66f, 0.79f, 0.90f);
const glm::vec3 kNoCamera(0.09f, 0.11f, 0.16f);
const glm::vec3 kSun = glm::normalize(glm::vec3(0.35f, 0.85f, -0.45f));

uint32_t nameHash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Number of distinct looks a kind has; the others share one mesh.
uint32_t variantsOf(std::string_view kind) {
  if (kind == "road" || kind == "buildings") return 8;
  if (kind == "car") return 6;
  return 1;
}

}  // namespace

unsigned compileProgram(const char* vs, const char* fs, std::string& err) {
  auto stage = [&](GLenum type, const char* src) -> GLuint {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024];
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      err = std::string("shader: ") + log;
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  GLuint v = stage(GL_VERTEX_SHADER, vs);
  if (!v) return 0;
  GLuint f = stage(GL_FRAGMENT_SHADER, fs);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    err = std::string("program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

CameraLens CameraLens::forAspect(float aspect) {
  // At least 62 degrees across: with the camera 30 behind and 23 above the runner, that keeps
  // the outer lanes (x = +-15) and their edges in view in a portrait window.
  constexpr float kVertical = 60, kMinHorizontal = 62;
  float t = std::tan(glm::radians(kVertical * 0.5f));
  float horizontal = 2 * glm::degrees(std::atan(t * aspect));
  if (horizontal >= kMinHorizontal) return {kVertical};
  float v = 2 * glm::degrees(std::atan(std::tan(glm::radians(kMinHorizontal * 0.5f)) / aspect));
  return {std::min(v, 120.0f)};
}

size_t Renderer::MeshKeyHash::operator()(const MeshKey& k) const {
  size_t h = std::hash<const void*>()(k.kind);
  for (int32_t v : {static_cast<int32_t>(k.variant), k.ex, k.ey, k.ez}) h = h * 1000003u ^ std::hash<int32_t>()(v);
  return h;
}

Renderer::Renderer() = default;

Renderer::~Renderer() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

bool Renderer::init(std::string& err) {
  program_ = compileProgram(kWorldVs, kWorldFs, err);
  if (!program_) return false;
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uFogColor_ = glGetUniformLocation(program_, "uFogColor");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), reinterpret_cast<void*>(12));
  glBindVertexArray(0);
  for (const ModelKind& k : kModelKinds) kindByName_[std::string(k.name)] = &k;
  ui_ = std::make_unique<UiRenderer>();
  if (!ui_->init(err)) return false;
  backdrop_ = std::make_unique<Backdrop>();
  return true;
}

void Renderer::draw(const engine::Scene& scene, int width, int height) {
  stats_ = Stats{};
  // Meshes are kept per kind, look and extent; data that keeps changing sizes must not make
  // the cache grow without end.
  if (meshes_.size() > 4096) meshes_.clear();
  glViewport(0, 0, width, height);
  drawWorld(scene, width, height);
  stats_.widgets = ui_->draw(scene, width, height);
  // Ads and notices lie over everything of the level.
  if (engine::Overlay::scene && engine::Overlay::scene != &scene)
    stats_.widgets += ui_->draw(*engine::Overlay::scene, width, height);
}

const Mesh& Renderer::meshFor(const engine::GameObject& obj, const ModelKind* kind, glm::vec3 extent, float time) {
  if (!kind) {
    MeshKey key{nullptr, 0, static_cast<int32_t>(std::lround(extent.x * 64)), static_cast<int32_t>(std::lround(extent.y * 64)),
                static_cast<int32_t>(std::lround(extent.z * 64))};
    auto it = meshes_.find(key);
    if (it != meshes_.end()) return it->second;
    Mesh& m = meshes_[key];
    buildUnknown(extent, m);
    return m;
  }
  if (isAnimatedKind(kind->name)) {
    AnimationView view;
    const engine::AnimationPlayer* player = nullptr;
    for (const engine::GameObject* o = &obj; o && !player; o = o->parent()) player = o->animation();
    if (player && player->isPlayingAny()) {
      view.clip = player->current();
      view.time = player->currentTime();
      view.length = player->length(player->current());
    }
    buildModel(*kind, extent, 0, view, time, scratch_);
    return scratch_;
  }
  uint32_t variants = variantsOf(kind->name);
  uint32_t variant = variants > 1 ? nameHash(obj.name()) % variants : 0;
  MeshKey key{kind, variant, static_cast<int32_t>(std::lround(extent.x * 64)), static_cast<int32_t>(std::lround(extent.y * 64)),
              static_cast<int32_t>(std::lround(extent.z * 64))};
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return it->second;
  Mesh& m = meshes_[key];
  buildModel(*kind, extent, variant, AnimationView{}, time, m);
  return m;
}

void Renderer::emit(const Mesh& mesh, const glm::mat3& basis, const glm::mat3& rot, glm::vec3 offset, glm::vec4 tint,
                    float minLight, bool skipBackFaces, const glm::vec4* planes, std::vector<GpuVertex>& out) {
  // A colour other than plain white takes the place of the main parts' colour; tint.a scales
  // the opacity of everything.
  const bool recolour = tint.r != 1 || tint.g != 1 || tint.b != 1;
  constexpr float kAmbient = 0.52f, kDiffuse = 0.55f;
  // Triangles that cannot show are not sent: those wholly outside one side of the view (the
  // clipper would drop them), and for solid models those facing away from the camera (the
  // rasteriser would cull them). Positions are camera-relative, so the eye is the origin.
  constexpr float kMargin = 0.05f;  // on the side of drawing: only what is surely out goes
  size_t base = out.size();
  out.resize(base + mesh.v.size());
  GpuVertex* dst = out.data() + base;
  size_t kept = 0;
  // Flat shading: each triangle's three vertices share a normal, so light once per triangle.
  for (size_t i = 0; i + 2 < mesh.v.size(); i += 3) {
    const glm::vec3 p[3] = {basis * mesh.v[i].p + offset, basis * mesh.v[i + 1].p + offset, basis * mesh.v[i + 2].p + offset};
    if (skipBackFaces && glm::dot(glm::cross(p[1] - p[0], p[2] - p[0]), p[0]) > 0) continue;
    bool outside = false;
    for (int k = 0; k < 6 && !outside; ++k) {
      const glm::vec3 n(planes[k]);
      const float w = planes[k].w + kMargin;
      outside = glm::dot(n, p[0]) + w < 0 && glm::dot(n, p[1]) + w < 0 && glm::dot(n, p[2]) + w < 0;
    }
    if (outside) continue;
    glm::vec3 n = rot * mesh.v[i].n;
    float light = std::max(minLight, kAmbient + kDiffuse * std::max(0.0f, glm::dot(n, kSun)) + 0.08f * std::max(0.0f, n.y));
    for (size_t j = 0; j < 3; ++j) {
      const MeshVertex& s = mesh.v[i + j];
      glm::vec4 c = recolour && s.main ? glm::vec4(tint.r, tint.g, tint.b, s.c.a) : s.c;
      c.a *= tint.a;
      GpuVertex& d = dst[kept + j];
      d.x = p[j].x;
      d.y = p[j].y;
      d.z = p[j].z;
      for (int k = 0; k < 3; ++k) d.c[k] = static_cast<uint8_t>(std::clamp(c[k] * light, 0.0f, 1.0f) * 255.0f + 0.5f);
      d.c[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    kept += 3;
  }
  out.resize(base + kept);
}

void Renderer::upload(const std::vector<GpuVertex>& verts) {
  size_t bytes = verts.size() * sizeof(GpuVertex);
  if (bytes > vboCapacity_) {
    vboCapacity_ = std::max(bytes, vboCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity_), nullptr, GL_STREAM_DRAW);
  } else {
    // Orphan the old storage so the driver need not wait for the last frame's draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts.data());
}

void Renderer::drawWorld(const engine::Scene& scene, int width, int height) {
  const engine::GameObject* cam = nullptr;
  for (const auto& o : scene.objects())
    if (o->name() == "Main Camera" && o->activeInHierarchy() && !o->destroyed()) {
      cam = o.get();
      break;
    }
  glm::vec3 clear = cam ? kSky : kNoCamera;
  glClearColor(clear.r, clear.g, clear.b, 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!cam) return;

  const engine::Vec3 camPos = cam->position();
  const glm::quat camRot = glm::quat(cam->rotation());
  float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  CameraLens lens = CameraLens::forAspect(aspect);
  // The scene's axes: x right, y up, z forward; GL looks down -z, hence the flip.
  glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::mat4_cast(glm::inverse(camRot));
  glm::mat4 proj = glm::perspective(glm::radians(lens.verticalFovDeg), aspect, kNear, kFar);
  glm::mat4 viewProj = proj * view;
  // Frustum planes (camera-relative world space) for culling whole objects.
  glm::vec4 planes[6];
  {
    glm::mat4 m = glm::transpose(viewProj);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (auto& p : planes) p /= glm::length(glm::vec3(p));
  }
  const glm::vec3 camForward = camRot * glm::vec3(0, 0, 1);
  const float time = static_cast<float>(engine::Time::time());

  solid_.clear();
  seeThrough_.clear();
  ranges_.clear();
  solidRanges_.clear();
  for (const auto& up : scene.objects()) {
    const engine::GameObject& obj = *up;
    const engine::Renderer& r = obj.renderer();
    if (!r.enabled || r.model.empty() || obj.destroyed() || !obj.activeInHierarchy()) continue;
    auto kit = kindByName_.find(r.model);
    const ModelKind* kind = kit == kindByName_.end() ? nullptr : kit->second;
    glm::vec3 size(r.size);
    glm::vec3 extent = kind && size == glm::vec3(1, 1, 1) ? kind->extent : size;
    // Camera-relative in double first, so that far from the origin nothing jitters.
    glm::vec3 offset(obj.position() - camPos);
    glm::quat rot(obj.rotation());
    if (kind) {
      float spin = spinRate(kind->name);
      if (spin != 0) rot = rot * glm::angleAxis(glm::radians(std::fmod(time * spin, 360.0f)), glm::vec3(0, 1, 0));
    }
    glm::vec3 scale(obj.lossyScale());
    // Cull with a sphere around the model's bounds before building anything animated.
    glm::vec3 lo, hi;
    if (!kind || kind->placement == Placement::Centred) {
      lo = -extent * 0.5f;
      hi = extent * 0.5f;
    } else if (kind->placement == Placement::Ground) {
      lo = glm::vec3(-extent.x * 0.5f, 0, -extent.z * 0.5f);
      hi = glm::vec3(extent.x * 0.5f, extent.y, extent.z * 0.5f);
    } else {
      lo = glm::vec3(-extent.x * 0.5f, -1, 0);
      hi = glm::vec3(extent.x * 0.5f, extent.y, extent.z);
    }
    float maxScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    glm::vec3 center = offset + rot * (scale * ((lo + hi) * 0.5f));
    float radius = glm::length(hi - lo) * 0.5f * maxScale + 2.0f;
    if (glm::length(center) - radius > kFogEnd) continue;
    bool outside = false;
    for (const auto& p : planes)
      if (glm::dot(glm::vec3(p), center) + p.w < -radius) {
        outside = true;
        break;
      }
    if (outside) continue;

    const Mesh& mesh = meshFor(obj, kind, extent, time);
    if (mesh.v.empty()) continue;
    glm::mat3 rm = glm::mat3_cast(rot);
    glm::mat3 basis = rm * glm::mat3(glm::scale(glm::mat4(1.0f), scale));
    glm::vec4 tint = r.color;
    if (kind && tint == glm::vec4(1, 1, 1, 1)) tint.a = kind->alpha;  // effects keep their own opacity
    if (kind) tint.a *= nearCameraOpacity(kind->name, glm::length(center));
    bool clear = (kind && kind->seeThrough) || tint.a < 0.999f;
    // Pick-ups and effects glow: they never fall into shade.
    float minLight = kind && (spinRate(kind->name) != 0 || kind->seeThrough) ? 1.0f : 0.0f;
    if (clear) {
      size_t b = seeThrough_.size();
      emit(mesh, basis, rm, offset, tint, minLight, false, planes, seeThrough_);
      ranges_.push_back({b, seeThrough_.size(), glm::dot(center, camForward)});
    } else {
      size_t b = solid_.size();
      emit(mesh, basis, rm, offset, tint, minLight, true, planes, solid_);
      solidRanges_.push_back({b, solid_.size(), glm::dot(center, camForward)});
    }
    ++stats_.objects;
  }
  // The backdrop last: it sorts behind the level's objects and fills what they leave empty.
  for (const Backdrop::Part& part : backdrop_->partsFor(glm::dvec3(camPos))) {
    size_t b = solid_.size();
    emit(*part.mesh, glm::mat3(1.0f), glm::mat3(1.0f), part.offset, glm::vec4(1), 0.0f, true, planes, solid_);
    solidRanges_.push_back({b, solid_.size(), kFar + static_cast<float>(solidRanges_.size())});
  }
  stats_.vertices = static_cast<int>(solid_.size() + seeThrough_.size());

  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform2f(uFog_, kFogStart, kFogEnd);
  glUniform3f(uFogColor_, kSky.r, kSky.g, kSky.b);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the z flip mirrors the winding of the model builder
  glDisable(GL_BLEND);
  if (!solid_.empty()) {
    // Near to far, so that the depth test spares the pixels of what is hidden behind.
    std::sort(solidRanges_.begin(), solidRanges_.end(),
              [](const SeeThroughRange& a, const SeeThroughRange& b) { return a.depth < b.depth; });
    sorted_.clear();
    for (const auto& rg : solidRanges_)
      sorted_.insert(sorted_.end(), solid_.begin() + static_cast<long>(rg.begin), solid_.begin() + static_cast<long>(rg.end));
    upload(sorted_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sorted_.size()));
  }
  if (!seeThrough_.empty()) {
    // Far to near, blended over the solid world without writing depth.
    std::sort(ranges_.begin(), ranges_.end(), [](const SeeThroughRange& a, const SeeThroughRange& b) { return a.depth > b.depth; });
    sorted_.clear();
    for (const auto& rg : ranges_) sorted_.insert(sorted_.end(), seeThrough_.begin() + static_cast<long>(rg.begin), seeThrough_.begin() + static_cast<long>(rg.end));
    upload(sorted_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sorted_.size()));
    glDepthMask(GL_TRUE);
  }
  glBindVertexArray(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

}  // namespace desktop
