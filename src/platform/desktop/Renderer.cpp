#include "platform/desktop/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "platform/desktop/Backdrop.h"
#include "platform/desktop/GlUtil.h"
#include "platform/desktop/Models.h"
#include "platform/desktop/NearFade.h"
#include "platform/desktop/ProgramCache.h"
#include "platform/desktop/StreetModel.h"
#include "platform/desktop/UiRenderer.h"

namespace desktop {

namespace {

// Positions come in model space and are placed by the object's basis (rotation and scale) and
// its camera-relative offset; the light is that of a flat-shaded face (every vertex of a
// triangle carries its normal) and the colour is rounded to 8 bits per channel, as a colour
// stored per vertex is. Each product is rounded on its own (max() with the lowest float keeps
// the compiler from fusing it into the next sum), so that the sums come out bit for bit as in
// plain float arithmetic: the pictures do not depend on the driver's choice.
const char* kWorldVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aCol;
layout(location = 3) in float aMain;
uniform mat4 uViewProj;
uniform mat3 uBasis;
uniform mat3 uRot;
uniform vec3 uOffset;
uniform vec4 uTint;       // replaces the main colour when uRecolour is set; alpha scales all
uniform float uRecolour;
uniform float uMinLight;
uniform vec3 uSun;
uniform vec2 uFog;  // start, end
uniform vec2 uFarContrast;  // distance of the full boost, its strength
uniform float uLowest;
uniform vec3 uFogColor;
out vec4 vCol;
vec3 mul(vec3 a, float b) { return max(a * b, vec3(uLowest)); }
vec4 mul(vec4 a, float b) { return max(a * b, vec4(uLowest)); }
float mul(float a, float b) { return max(a * b, uLowest); }
vec3 apply(mat3 m, vec3 v) { return mul(m[0], v.x) + mul(m[1], v.y) + mul(m[2], v.z); }
float dot3(vec3 a, vec3 b) { return mul(a.x, b.x) + mul(a.y, b.y) + mul(a.z, b.z); }
vec4 unorm8(vec4 c) { return floor(mul(clamp(c, 0.0, 1.0), 255.0) + 0.5) * (1.0 / 255.0); }
void main() {
  vec3 p = apply(uBasis, aPos) + uOffset;
  gl_Position = uViewProj * vec4(p, 1.0);
  vec3 n = apply(uRot, aNormal);
  float light = max(uMinLight, 0.52 + mul(0.55, max(0.0, dot3(n, uSun))) + mul(0.08, max(0.0, n.y)));
  vec4 c = uRecolour > 0.5 && aMain > 0.5 ? vec4(uTint.rgb, aCol.a) : aCol;
  vec4 lit = unorm8(vec4(mul(c.rgb, light), mul(c.a, uTint.a)));
  float fog = clamp((uFog.y - length(p)) / (uFog.y - uFog.x), 0.0, 1.0);
  float far = clamp(length(p) / uFarContrast.x, 0.0, 1.0) * uFarContrast.y;
  float grey = dot(lit.rgb, vec3(0.299, 0.587, 0.114));
  vec3 vivid = clamp((mix(vec3(grey), lit.rgb, 1.6) - 0.42) * 1.6 + 0.42, 0.0, 1.0);
  vCol = vec4(mix(uFogColor, mix(lit.rgb, vivid, far), fog), lit.a * fog);
}
)";

// Far off, where an obstacle is a few pixels across, colours are pushed apart (more contrast
// around a mid grey, more saturation), so that what stands on the road reads against it well
// before it is near; close by they are as built. All of it is reckoned per vertex (a face has
// one colour, and the boost and the fog change slowly across it): a pixel only takes its share.
const char* kWorldFs = R"(#version 330 core
in vec4 vCol;
out vec4 frag;
void main() { frag = vCol; }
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

// Extents are told apart to 1/64 of a unit.
constexpr float kExtentSteps = 64;
int32_t extentKey(float e) { return static_cast<int32_t>(std::lround(e * kExtentSteps)); }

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
  // The driver may otherwise keep no binary of it to give back (ProgramCache.h).
  if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))
    glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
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
  meshes_.clear();
  backdropMeshes_.clear();
  if (streamVbo_) glDeleteBuffers(1, &streamVbo_);
  if (streamVao_) glDeleteVertexArrays(1, &streamVao_);
  if (program_) glDeleteProgram(program_);
}

bool Renderer::init(std::string& err) {
  for (const ModelKind& k : kModelKinds) kindByName_[std::string(k.name)] = &k;
  ui_ = std::make_unique<UiRenderer>();
  return ui_->init(err);
}

bool Renderer::prepareWorld(std::string& err) {
  if (program_) return true;
  if (!worldError_.empty()) {
    err = worldError_;
    return false;
  }
  program_ = ProgramCache::program(kWorldVs, kWorldFs, worldError_);
  if (!program_) {
    err = worldError_;
    return false;
  }
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uFarContrast_ = glGetUniformLocation(program_, "uFarContrast");
  uFogColor_ = glGetUniformLocation(program_, "uFogColor");
  uSun_ = glGetUniformLocation(program_, "uSun");
  uBasis_ = glGetUniformLocation(program_, "uBasis");
  uRot_ = glGetUniformLocation(program_, "uRot");
  uOffset_ = glGetUniformLocation(program_, "uOffset");
  uTint_ = glGetUniformLocation(program_, "uTint");
  uRecolour_ = glGetUniformLocation(program_, "uRecolour");
  uMinLight_ = glGetUniformLocation(program_, "uMinLight");
  glUseProgram(program_);
  glUniform1f(glGetUniformLocation(program_, "uLowest"), std::numeric_limits<float>::lowest());
  glUseProgram(0);
  glGenVertexArrays(1, &streamVao_);
  glGenBuffers(1, &streamVbo_);
  glBindVertexArray(streamVao_);
  glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
  setVertexLayout();
  glBindVertexArray(0);
  backdrop_ = std::make_unique<Backdrop>(kFogEnd);
  for (const Backdrop::Part& part : backdrop_->partsFor(glm::dvec3(0)))
    if (!backdropMeshes_.count(part.mesh)) backdropMeshes_[part.mesh].upload(*part.mesh, packing_);
  return true;
}

namespace {

bool holdsModels(const engine::Scene& scene) {
  for (const auto& o : scene.objects())
    if (!o->renderer().model.empty() && !o->destroyed()) return true;
  return false;
}

}  // namespace

void Renderer::draw(const engine::Scene& scene, int width, int height) {
  stats_ = Stats{};
  // Meshes are kept per kind, look and extent; data that keeps changing sizes must not make
  // the cache grow without end.
  if (meshes_.size() > 4096) {
    meshes_.clear();
    preparedScene_ = nullptr;
  }
  // Under a page that hides the whole screen nothing of the world shows: it is not drawn, and
  // the page's own shade leaves no pixel to clear. While such a page lies over a level with no
  // models at all (a launch's first page), the world's program and meshes are not even made: the
  // launch shows that page sooner. A level with models makes them at once (the pages show the
  // runners' portraits, drawn by the world's program).
  const std::optional<int> cover = ui_->opaqueCover(scene, width, height);
  if (!program_ && (!cover || holdsModels(scene))) {
    std::string err;
    if (!prepareWorld(err) && !worldErrorSaid_) {
      std::fprintf(stderr, "velmora: the world cannot be drawn: %s\n", err.c_str());
      worldErrorSaid_ = true;
    }
  }
  // Again only when the level holds more objects than it ever did: fewer need nothing new, and
  // objects taken out and put back come and go many times a run.
  if (program_ && (&scene != preparedScene_ || scene.objects().size() > preparedObjects_)) prepare(scene);
  glViewport(0, 0, width, height);
  // Over the world the widgets' solid quads go first, in front of it in the depth buffer: what
  // they hide of the world (and of the widgets below them) is rejected before it is shaded.
  // A covering page is drawn in order without depth: the shade its panels hide costs less to
  // paint than clearing and testing depth over the whole screen (measured).
  stats_.widgets += ui_->build(scene, width, height, cover, !cover);
  if (!cover && program_) drawWorld(scene, width, height);
  if (probe_) probe_->begin(Probe::Ui);
  ui_->drawRest();
  if (probe_) probe_->end(Probe::Ui);
  // Ads and notices lie over everything of the level.
  if (engine::Overlay::scene && engine::Overlay::scene != &scene)
    drawUi(*engine::Overlay::scene, width, height, std::nullopt);
}

void Renderer::drawUiOpaque() {
  if (probe_) probe_->begin(Probe::Ui);
  ui_->drawOpaque();
  if (probe_) probe_->end(Probe::Ui);
}

void Renderer::drawUi(const engine::Scene& scene, int width, int height, std::optional<int> cover) {
  if (probe_) probe_->begin(Probe::Ui);
  stats_.widgets += ui_->draw(scene, width, height, cover);
  if (probe_) probe_->end(Probe::Ui);
}

namespace {

// The runners' portraits: which model, the picture it takes the place of.
struct PortraitOf {
  const char* model;
  const char* image;
};
constexpr PortraitOf kPortraits[] = {{"tovan", "face_tovan"}, {"lisel", "face_lisel"}};
constexpr int kPortraitSize = 256;

GLuint makePortraitTexture(int size) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return tex;
}

}  // namespace

void Renderer::makePortraits(const engine::Scene& scene) {
  // The runners' objects give their looks (size and colour); a level without them keeps the
  // drawn faces until one that has them.
  const engine::GameObject* runner[2] = {nullptr, nullptr};
  for (const auto& o : scene.objects())
    for (int i = 0; i < 2; ++i)
      if (!runner[i] && o->renderer().model == kPortraits[i].model) runner[i] = o.get();
  if (!runner[0] || !runner[1]) return;
  portraitsMade_ = true;

  GLint oldFbo = 0, oldViewport[4];
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFbo);
  glGetIntegerv(GL_VIEWPORT, oldViewport);
  GLuint fbo = 0, depth = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kPortraitSize, kPortraitSize);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  glViewport(0, 0, kPortraitSize, kPortraitSize);

  // Head and shoulders seen from in front, a little above the eyes. The picture is drawn upside
  // down (textures start at the bottom row, the pages' pictures at the top), which mirrors the
  // winding once more.
  const glm::quat camRot = glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
  const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::mat4_cast(glm::inverse(camRot));
  const glm::mat4 proj = glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1)) * glm::perspective(glm::radians(30.0f), 1.0f, 0.5f, 100.0f);
  const glm::mat4 viewProj = proj * view;
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform2f(uFog_, 1e5f, 2e5f);
  glUniform2f(uFarContrast_, 1e5f, 0.0f);
  glUniform3f(uFogColor_, kSky.r, kSky.g, kSky.b);
  // Lit from the front so that the face reads.
  glUniform3f(uSun_, 0.3f, 0.6f, 0.74f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDisable(GL_BLEND);
  for (int i = 0; i < 2; ++i) {
    const auto [kind, extent] = looksOf(*runner[i]);
    if (!kind) continue;
    buildModel(*kind, extent, 0, AnimationView{}, 0, scratch_);
    GpuMesh mesh;
    mesh.upload(scratch_, packing_);
    const GLuint tex = makePortraitTexture(kPortraitSize);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const glm::vec3 eye(0, extent.y * 0.8f, extent.y * 1.0f);
    const glm::mat3 unit(1.0f);
    glUniformMatrix3fv(uBasis_, 1, GL_FALSE, glm::value_ptr(unit));
    glUniformMatrix3fv(uRot_, 1, GL_FALSE, glm::value_ptr(unit));
    glUniform3f(uOffset_, -eye.x, -eye.y, -eye.z);
    const glm::vec4 tint = runner[i]->renderer().color;
    glUniform4f(uTint_, tint.r, tint.g, tint.b, 1);
    glUniform1f(uRecolour_, tint.r != 1 || tint.g != 1 || tint.b != 1 ? 1.0f : 0.0f);
    glUniform1f(uMinLight_, 0.0f);
    glBindVertexArray(mesh.vao());
    glDrawElements(GL_TRIANGLES, mesh.vertices(), GL_UNSIGNED_INT, GpuMesh::indexAt(0));
    glBindVertexArray(0);
    ui_->setIcon(kPortraits[i].image, tex, kPortraitSize);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFbo));
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depth);
  glViewport(oldViewport[0], oldViewport[1], oldViewport[2], oldViewport[3]);
}

Renderer::Looks Renderer::looksOf(const engine::GameObject& obj) const {
  const engine::Renderer& r = obj.renderer();
  auto kit = kindByName_.find(r.model);
  const ModelKind* kind = kit == kindByName_.end() ? nullptr : kit->second;
  glm::vec3 size(r.size);
  return {kind, kind && size == glm::vec3(1, 1, 1) ? kind->extent : size};
}

Renderer::MeshKey Renderer::keyFor(const engine::GameObject& obj, const ModelKind* kind, glm::vec3 extent) const {
  uint32_t variant = 0;
  if (kind) {
    uint32_t variants = variantsOf(kind->name);
    variant = variants > 1 ? nameHash(obj.name()) % variants : 0;
  }
  return {kind, variant, extentKey(extent.x), extentKey(extent.y), extentKey(extent.z)};
}

const GpuMesh& Renderer::staticMesh(const MeshKey& key, glm::vec3 extent, float time) {
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return it->second;
  if (key.kind)
    buildModel(*key.kind, extent, key.variant, AnimationView{}, time, scratch_);
  else
    buildUnknown(extent, scratch_);
  GpuMesh& m = meshes_[key];
  m.upload(scratch_, packing_);
  ++stats_.meshesBuilt;
  return m;
}

void Renderer::prepareTemplate(const engine::Json& def, float time) {
  if (def.is_object() && def.contains("model") && def["model"].is_string()) {
    auto kit = kindByName_.find(def["model"].get_ref<const std::string&>());
    const ModelKind* kind = kit == kindByName_.end() ? nullptr : kit->second;
    glm::vec3 extent = kind ? kind->extent : glm::vec3(1);
    const engine::Json* size = def.contains("size") ? &def["size"] : nullptr;
    if (size && size->is_array() && size->size() == 3 && (*size)[0].is_number() && (*size)[1].is_number() && (*size)[2].is_number()) {
      glm::vec3 v((*size)[0].get<float>(), (*size)[1].get<float>(), (*size)[2].get<float>());
      if (!kind || v != glm::vec3(1, 1, 1)) extent = v;
    }
    // A copy's name picks its look, and copies are named as they are made: every look.
    if (!kind || !isAnimatedKind(kind->name))
      for (uint32_t v = 0; v < (kind ? variantsOf(kind->name) : 1); ++v)
        staticMesh(MeshKey{kind, v, extentKey(extent.x), extentKey(extent.y), extentKey(extent.z)}, extent, time);
  }
  if (def.is_object() || def.is_array())
    for (const engine::Json& part : def) prepareTemplate(part, time);
}

void Renderer::prepare(const engine::Scene& scene) {
  const float time = static_cast<float>(engine::Time::time());
  // What the level's templates may make while it runs.
  if (&scene != preparedScene_)
    for (const auto& [name, t] : engine::Level::templates()) prepareTemplate(t.def, time);
  preparedScene_ = &scene;
  preparedObjects_ = scene.objects().size();
  if (!portraitsMade_) makePortraits(scene);
  // Room for every object of the level drawn at once, so that no later frame grows a list.
  size_t posed = 0, drawable = 0, chunks = 0, largestPosed = 0;
  for (const auto& [mesh, gpu] : backdropMeshes_) chunks += gpu.chunks().size();
  for (const auto& up : scene.objects()) {
    const engine::GameObject& obj = *up;
    if (obj.renderer().model.empty() || obj.destroyed()) continue;
    ++drawable;
    Looks looks = looksOf(obj);
    if (looks.kind && isAnimatedKind(looks.kind->name)) {
      // Posed anew every frame.
      buildModel(*looks.kind, looks.extent, 0, AnimationView{}, time, scratch_);
      posed += scratch_.v.size();
      largestPosed = std::max(largestPosed, scratch_.v.size());
      continue;
    }
    chunks += staticMesh(keyFor(obj, looks.kind, looks.extent), looks.extent, time).chunks().size();
  }
  // Twice the room when more is needed: copies that enter the level later (spares) then fit.
  const auto room = [](auto& v, size_t n) {
    if (v.capacity() < n) v.reserve(2 * n);
  };
  room(solid_, drawable);
  room(backdropItems_, backdropMeshes_.size() + 4);
  streetRows_.reserve(drawable + 1);
  room(seeThrough_, drawable + 1);
  room(firsts_, chunks);
  room(counts_, chunks);
  room(offsets_, chunks);
  room(stream_, posed + largestPosed);  // and a ghost runner
  room(scratch_.v, largestPosed);
}

bool Renderer::viewsAhead(const DrawItem& item) const {
  // A mesh built to be seen looking back is turned round, so that its ahead is +z.
  const glm::mat3 toModel = glm::inverse(item.basis);
  const glm::vec3 turn(1, 1, item.mesh->ahead());
  glm::vec3 rays[4];
  for (int i = 0; i < 4; ++i) rays[i] = turn * (toModel * cornerRays_[i]);
  return looksAhead(turn * (toModel * -item.offset), rays);
}

void Renderer::addChunks(const GpuMesh& mesh, DrawItem& item, float maxScale, const glm::vec4* planes, bool ahead,
                         const StreetRows* rows, glm::vec2 eye) {
  // Chunks wholly outside one side of the view would be clipped away: they are not sent. (Those
  // past the fog's end are: drawn in the fog's colour, they still hide what lies further off,
  // whose fog is reckoned at its corners and may be less.)
  constexpr float kMargin = 0.05f;
  item.first = static_cast<int>(firsts_.size());
  for (const GpuMesh::Chunk& c : mesh.chunks()) {
    const glm::vec3 centre = item.basis * c.centre + item.offset;
    const float radius = c.radius * maxScale + kMargin;
    bool outside = false;
    for (int k = 0; k < 6 && !outside; ++k) outside = glm::dot(glm::vec3(planes[k]), centre) + planes[k].w < -radius;
    if (outside) continue;
    if (ahead && c.first >= mesh.hiddenAheadFrom()) {
      stats_.hiddenAhead += c.count;
      continue;
    }
    if (rows && rows->hides(eye, centre, c.half + kMargin)) {
      stats_.behindStreet += c.count;
      continue;
    }
    // Neighbours in view are sent as one range.
    if (static_cast<int>(firsts_.size()) > item.first && firsts_.back() + counts_.back() == c.first)
      counts_.back() += c.count;
    else {
      firsts_.push_back(c.first);
      counts_.push_back(c.count);
      offsets_.push_back(GpuMesh::indexAt(c.first));
    }
    stats_.vertices += c.count;
  }
  item.count = static_cast<int>(firsts_.size()) - item.first;
}

bool Renderer::addDraw(const engine::GameObject& obj, const ModelKind* kind, glm::vec3 extent, float time, DrawItem& item,
                       const glm::vec4* planes) {
  if (kind && isAnimatedKind(kind->name)) {
    AnimationView view;
    const engine::AnimationPlayer* player = nullptr;
    for (const engine::GameObject* o = &obj; o && !player; o = o->parent()) player = o->animation();
    if (player && player->isPlayingAny()) {
      view.clip = player->current();
      view.time = player->currentTime();
      view.length = player->length(player->current());
    }
    return streamPosed(*kind, extent, view, time, item);
  }
  const GpuMesh& mesh = staticMesh(keyFor(obj, kind, extent), extent, time);
  if (mesh.empty()) return false;
  item.mesh = &mesh;
  const glm::vec3 scale = glm::vec3(glm::length(item.basis[0]), glm::length(item.basis[1]), glm::length(item.basis[2]));
  const bool ahead = !sendHiddenAhead_ && mesh.hiddenAheadFrom() < mesh.vertices() && viewsAhead(item);
  addChunks(mesh, item, std::max({scale.x, scale.y, scale.z}), planes, ahead);
  return true;
}

bool Renderer::streamPosed(const ModelKind& kind, glm::vec3 extent, const AnimationView& view, float time, DrawItem& item) {
  buildModel(kind, extent, 0, view, time, scratch_);
  if (scratch_.v.empty()) return false;
  item.mesh = nullptr;
  item.first = static_cast<int>(stream_.size());
  packVertices(scratch_, stream_);
  item.count = static_cast<int>(stream_.size()) - item.first;
  stats_.vertices += item.count;
  stats_.streamed += item.count;
  return true;
}

void Renderer::uploadStream() {
  if (stream_.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
  const size_t bytes = stream_.size() * sizeof(GpuVertex);
  // Grown by doubling; orphaned every frame so that the driver need not wait for the last draw.
  if (bytes > streamCapacity_) streamCapacity_ = std::max(bytes, streamCapacity_ * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), stream_.data());
}

void Renderer::drawItems(const std::vector<DrawItem>& items, Probe::Group group) {
  if (items.empty()) return;
  if (probe_) probe_->begin(group);
  for (const DrawItem& it : items) {
    if (it.count == 0) continue;
    glUniformMatrix3fv(uBasis_, 1, GL_FALSE, glm::value_ptr(it.basis));
    glUniformMatrix3fv(uRot_, 1, GL_FALSE, glm::value_ptr(it.rot));
    glUniform3f(uOffset_, it.offset.x, it.offset.y, it.offset.z);
    glUniform4f(uTint_, it.tint.r, it.tint.g, it.tint.b, it.tint.a);
    // A colour other than plain white takes the place of the main parts' colour.
    glUniform1f(uRecolour_, it.tint.r != 1 || it.tint.g != 1 || it.tint.b != 1 ? 1.0f : 0.0f);
    glUniform1f(uMinLight_, it.minLight);
    if (it.mesh) {
      glBindVertexArray(it.mesh->vao());
      glMultiDrawElements(GL_TRIANGLES, counts_.data() + it.first, GL_UNSIGNED_INT, offsets_.data() + it.first, it.count);
    } else {
      glBindVertexArray(streamVao_);
      glDrawArrays(GL_TRIANGLES, it.first, it.count);
    }
  }
  if (probe_) probe_->end(group);
}

void Renderer::addGhost(const engine::GameObject* like, const glm::dvec3& camPos, const glm::vec3& camForward, float time) {
  auto kit = kindByName_.find(ghost_.model);
  if (kit == kindByName_.end() || !isAnimatedKind(kit->second->name)) return;
  const ModelKind& kind = *kit->second;
  const glm::vec3 extent = like ? looksOf(*like).extent : kind.extent;
  const glm::vec3 scale = like ? glm::vec3(like->lossyScale()) : glm::vec3(1);
  DrawItem item{};
  item.rot = glm::mat3_cast(glm::quat(ghost_.rotation));
  item.basis = item.rot * glm::mat3(glm::scale(glm::mat4(1.0f), scale));
  item.offset = glm::vec3(ghost_.position - camPos);
  if (!streamPosed(kind, extent, AnimationView{ghost_.clip, ghost_.clipTime, ghost_.clipLength}, time, item)) return;
  // Its runner's colour washed towards a pale blue, lit evenly: it reads as a ghost, not a rival in the flesh.
  const glm::vec3 c = glm::mix(ghost_.colour, glm::vec3(0.6f, 0.85f, 1.0f), 0.5f);
  item.tint = glm::vec4(c, kGhostAlpha);
  item.minLight = 0.7f;
  item.depth = glm::dot(item.offset, camForward);
  seeThrough_.push_back(item);
  ++stats_.objects;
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
  drawUiOpaque();
  if (!cam) return;

  // The level's view offset (a crash's shake) moves the drawn eye along the camera's own axes.
  const engine::Vec3 camPos = cam->position() + cam->rotation() * scene.viewOffset;
  const glm::quat camRot = glm::quat(cam->rotation());
  float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  CameraLens lens = CameraLens::forAspect(aspect);
  // The scene's axes: x right, y up, z forward; GL looks down -z, hence the flip.
  glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::mat4_cast(glm::inverse(camRot));
  glm::mat4 proj = glm::perspective(glm::radians(lens.verticalFovDeg), aspect, kNear, kFar);
  glm::mat4 viewProj = proj * view;
  // Frustum planes (camera-relative world space) for culling.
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
    // The far plane's corners, seen from the eye: the directions of the view's edges.
    const glm::mat4 back = glm::inverse(viewProj);
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      const glm::vec4 p = back * glm::vec4(corners[i], 1, 1);
      cornerRays_[i] = glm::vec3(p) / p.w;
    }
  }
  const glm::vec3 camForward = camRot * glm::vec3(0, 0, 1);
  const float time = static_cast<float>(engine::Time::time());

  const engine::GameObject* ghostLike = nullptr;
  solid_.clear();
  seeThrough_.clear();
  backdropItems_.clear();
  stream_.clear();
  firsts_.clear();
  counts_.clear();
  offsets_.clear();
  streetRows_.clear();
  for (const auto& up : scene.objects()) {
    const engine::GameObject& obj = *up;
    const engine::Renderer& r = obj.renderer();
    if (!r.enabled || r.model.empty() || obj.destroyed() || !obj.activeInHierarchy()) continue;
    const auto [kind, extent] = looksOf(obj);
    if (ghost_.on && !ghostLike && kind && r.model == ghost_.model) ghostLike = &obj;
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

    DrawItem item{};
    item.rot = glm::mat3_cast(rot);
    item.basis = item.rot * glm::mat3(glm::scale(glm::mat4(1.0f), scale));
    item.offset = offset;
    if (!addDraw(obj, kind, extent, time, item, planes)) continue;
    glm::vec4 tint = r.color;
    if (kind && tint == glm::vec4(1, 1, 1, 1)) tint.a = kind->alpha;  // effects keep their own opacity
    if (kind) tint.a *= nearCameraOpacity(kind->name, glm::length(center));
    item.tint = tint;
    // Pick-ups and effects glow: they never fall into shade.
    item.minLight = kind && (spinRate(kind->name) != 0 || kind->seeThrough) ? 1.0f : 0.0f;
    item.depth = glm::dot(center, camForward);
    const bool solid = !(kind && kind->seeThrough) && tint.a >= 0.999f;
    (solid ? solid_ : seeThrough_).push_back(item);
    ++stats_.objects;
    // A solid street piece laid straight down the street lines it with its buildings.
    if (solid && kind && !sendHiddenAhead_ && rot == glm::quat(1, 0, 0, 0) && scale == glm::vec3(1) && obj.position().x == 0 &&
        obj.position().y == 0)
      if (const auto rows = buildingRowsOf(kind->name, extent)) streetRows_.add(offset.z, *rows);
  }
  if (ghost_.on) addGhost(ghostLike, glm::dvec3(camPos), camForward, time);
  // The backdrop after the level's solid objects, nearest part first: it lies behind them and
  // fills what they leave empty. The street behind the start lines the street too, and the
  // skyline's towers that the street's buildings hide are not sent.
  const std::vector<Backdrop::Part>& parts = backdrop_->partsFor(glm::dvec3(camPos));
  const glm::vec2 eye(static_cast<float>(camPos.x), static_cast<float>(camPos.y));
  const ModelKind* road = findModelKind("road");
  for (const Backdrop::Part& part : parts)
    if (part.kind == Backdrop::Part::Street && road && !sendHiddenAhead_)
      if (const auto rows = buildingRowsOf(road->name, road->extent)) {
        BuildingRows behind = *rows;
        behind.length = backdrop_->behindLength();
        streetRows_.add(part.offset.z - behind.length, behind);
      }
  streetRows_.finish();
  for (const Backdrop::Part& part : parts) {
    DrawItem item{};
    item.basis = item.rot = glm::mat3(1.0f);
    item.offset = part.offset;
    item.tint = glm::vec4(1);
    item.mesh = &backdropMeshes_.at(part.mesh);
    const bool behindRows = !sendHiddenAhead_ && part.kind == Backdrop::Part::Skyline;
    const bool ahead = !sendHiddenAhead_ && item.mesh->hiddenAheadFrom() < item.mesh->vertices() && viewsAhead(item);
    addChunks(*item.mesh, item, 1.0f, planes, ahead, behindRows ? &streetRows_ : nullptr, eye);
    backdropItems_.push_back(item);
  }
  uploadStream();

  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform2f(uFog_, kFogStart, kFogEnd);
  glUniform2f(uFarContrast_, kFarContrastAt, kFarContrast);
  glUniform3f(uFogColor_, kSky.r, kSky.g, kSky.b);
  glUniform3f(uSun_, kSun.x, kSun.y, kSun.z);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the z flip mirrors the winding of the model builder
  glDisable(GL_BLEND);
  // Near to far, so that the depth test spares the pixels of what is hidden behind.
  std::sort(solid_.begin(), solid_.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });
  drawItems(solid_, Probe::Level);
  drawItems(backdropItems_, Probe::Backdrop);
  if (!seeThrough_.empty()) {
    // Far to near, blended over the solid world without writing depth.
    std::sort(seeThrough_.begin(), seeThrough_.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    drawItems(seeThrough_, Probe::SeeThrough);
    glDepthMask(GL_TRUE);
  }
  glBindVertexArray(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

}  // namespace desktop
