// The desktop backend's parts that need no display: model building and posing, lens, icons,
// button looks, sound synthesis and the touch tracker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RenderSupport.h"
#include "engine/Input.h"
#include "platform/desktop/Icons.h"
#include "platform/desktop/Mesh.h"
#include "platform/desktop/Models.h"
#include "platform/desktop/Renderer.h"
#include "platform/desktop/SoundSynth.h"
#include "platform/desktop/TouchTracker.h"
#include "platform/desktop/UiRenderer.h"

namespace {

using namespace desktop;

// Every triangle of a convex shape faces away from its centre: the winding the renderer culls by.
TEST(DesktopMesh, ConvexShapesFaceOutwards) {
  // The builds are captureless lambdas, so they fit a plain function pointer. The cylinder is
  // built three times because its axis is an argument (0, 1, 2), and a winding that is right for
  // one axis can be mirrored for another.
  struct Case {
    const char* name;
    void (*build)(MeshBuilder&);
  } cases[] = {
      {"box", [](MeshBuilder& b) { b.box({1, 2, 3}, {2, 4, 6}, rgb(1, 1, 1)); }},
      {"cylinder x", [](MeshBuilder& b) { b.cylinder({1, 2, 3}, 2, 5, 0, 9, rgb(1, 1, 1)); }},
      {"cylinder y", [](MeshBuilder& b) { b.cylinder({1, 2, 3}, 2, 5, 1, 9, rgb(1, 1, 1)); }},
      {"cylinder z", [](MeshBuilder& b) { b.cylinder({1, 2, 3}, 2, 5, 2, 9, rgb(1, 1, 1)); }},
      {"wedge", [](MeshBuilder& b) { b.wedge({0, 1, 2}, {2, 3, 6}, 0.3f, rgb(1, 1, 1)); }},
      {"gem", [](MeshBuilder& b) { b.gem({1, 2, 3}, 2, 3, 6, rgb(1, 1, 1)); }},
      {"sphere", [](MeshBuilder& b) { b.sphere({1, 2, 3}, {2, 3, 2}, 5, 8, rgb(1, 1, 1)); }},
  };
  for (const auto& c : cases) {
    Mesh m;
    MeshBuilder b(m);
    c.build(b);
    m.finish();
    ASSERT_FALSE(m.v.empty()) << c.name;
    glm::vec3 centre = (m.lo + m.hi) * 0.5f;
    // Vertices are read as consecutive triples, one triangle each. With the centre inside a convex
    // shape, an outward normal has a positive dot product with the line from the centre to the
    // triangle's middle. A concave shape could fail this with correct winding, so none belongs in
    // the table.
    for (size_t i = 0; i < m.v.size(); i += 3) {
      glm::vec3 mid = (m.v[i].p + m.v[i + 1].p + m.v[i + 2].p) / 3.0f;
      ASSERT_GT(glm::dot(m.v[i].n, mid - centre), 0) << c.name << " triangle " << i / 3;
    }
  }
}

// Each kind builds something, inside the box its placement and extent describe (with a small
// allowance for rims and mirrors), and its own extent when the data gives a size.
TEST(DesktopModels, EveryKindFitsItsExtent) {
  for (const ModelKind& k : kModelKinds) {
    SCOPED_TRACE(std::string(k.name));
    Mesh m;
    buildModel(k, k.extent, 0, {}, 0, m);
    ASSERT_GT(m.v.size(), 30u);
    // The expected box starts centred on the origin. For a height of 10, y runs from -5 to 5;
    // Ground placement changes that to 0 to 10, and Start to -1 to 10 with z running forward from
    // 0.
    glm::vec3 lo = -k.extent * 0.5f, hi = k.extent * 0.5f;
    if (k.placement == Placement::Ground) lo.y = 0, hi.y = k.extent.y;
    if (k.placement == Placement::Start) lo.y = -1, hi.y = k.extent.y, lo.z = 0, hi.z = k.extent.z;
    // The allowance applies on each side: an extent of 10 gives 1.2 + 0.6 = 1.8.
    glm::vec3 slack = k.extent * 0.12f + glm::vec3(0.6f);
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(m.lo[a], lo[a] - slack[a]) << "axis " << a;
      EXPECT_LE(m.hi[a], hi[a] + slack[a]) << "axis " << a;
    }
  }
  const ModelKind* road = findModelKind("road");
  ASSERT_NE(road, nullptr);
  Mesh m;
  buildModel(*road, {120, 40, 180}, 3, {}, 0, m);
  EXPECT_FLOAT_EQ(m.hi.z, 180);  // the next piece starts where this one ends
  EXPECT_EQ(findModelKind("no_such_kind"), nullptr);
  // The mesh still holds the road here. The exact size expected next holds only if the old
  // 180-long geometry is replaced, not added to.
  buildUnknown({2, 3, 4}, m);
  EXPECT_EQ(m.hi - m.lo, glm::vec3(2, 3, 4));
  EXPECT_EQ(m.v[0].c, glm::vec4(1, 0, 1, 1));
}

// Every vertex counts the same whatever the size of its triangle, so finely divided parts weigh
// more. The mesh must not be empty, as the sum is divided by the vertex count.
glm::vec4 meanColour(const Mesh& m) {
  glm::vec4 sum(0);
  for (const auto& v : m.v) sum += v.c;
  return sum / static_cast<float>(m.v.size());
}

TEST(DesktopModels, TheTwoRunnersLookDifferent) {
  Mesh t, l;
  // Both runners get the same size, clip and time, so a colour difference can only come from the
  // models themselves.
  buildModel(*findModelKind("tovan"), {5, 10, 3}, 0, {"run", 0.2f, 1}, 0, t);
  buildModel(*findModelKind("lisel"), {5, 10, 3}, 0, {"run", 0.2f, 1}, 0, l);
  glm::vec4 a = meanColour(t), b = meanColour(l);
  EXPECT_GT(a.b - a.r, 0.05f) << "mostly blue";
  EXPECT_GT(b.r - b.b, 0.05f) << "mostly red";
}

// The pose follows the clip: rolling and falls bring the body down, a flip turns it over.
TEST(DesktopModels, PoseFollowsTheClip) {
  const ModelKind& tovan = *findModelKind("tovan");
  auto bounds = [&](AnimationView a) {
    Mesh m;
    buildModel(tovan, {5, 10, 3}, 0, a, 0, m);
    return std::make_pair(m.lo, m.hi);
  };
  auto [runLo, runHi] = bounds({"run", 0.3f, 1});
  EXPECT_GT(runHi.y, 9.0f);
  // The limit is relative to the running pose: a top at 9.6 there would require the roll to stay
  // below 7.2.
  auto [rollLo, rollHi] = bounds({"roll", 0.3f, 1});
  EXPECT_LT(rollHi.y, runHi.y * 0.75f);
  // The model is 10 tall and only 3 deep, so reaching 7 along z takes a body laid down. Backwards
  // is negative z, forwards positive.
  auto [fallLo, fallHi] = bounds({"fall_static", 1.5f, 2});
  EXPECT_LT(fallHi.y, 4.0f) << "lying on the road";
  EXPECT_LT(fallLo.z, -7.0f) << "fallen backwards";
  auto [frontLo, frontHi] = bounds({"frontfall_wall", 1.5f, 2});
  EXPECT_GT(frontHi.z, 7.0f) << "fallen forwards";
  Pose mid = poseFor("tovan", {"jump_rotate", 0.5f, 1});
  EXPECT_NEAR(mid.pitch, 180, 1);
  // Neither an empty clip name nor an unknown one may fail; both leave the body unturned.
  Pose idle = poseFor("tovan", {"", 0, 0});
  EXPECT_EQ(idle.pitch, 0);
  Pose unknown = poseFor("tovan", {"no_such_clip", 0.4f, 1});
  EXPECT_EQ(unknown.pitch, 0);
}

TEST(DesktopLens, ThreeLanesFitAnyWindow) {
  struct Case {
    float aspect;
  } cases[] = {{540.0f / 960}, {9.0f / 21}, {1}, {1280.0f / 720}, {21.0f / 9}};
  for (const auto& c : cases) {
    float v = CameraLens::forAspect(c.aspect).verticalFovDeg;
    // The horizontal angle follows from tan(h/2) = tan(v/2) * aspect. At 1280 x 720 a vertical 60
    // gives about 91.5 across; at 540 x 960 the vertical angle must open to about 93.8 to reach 62
    // across.
    float h = 2 * glm::degrees(std::atan(std::tan(glm::radians(v / 2)) * c.aspect));
    EXPECT_GE(v, 60 - 1e-3) << c.aspect;
    EXPECT_GE(h, 62 - 1e-3) << c.aspect;
    // At a vertical 60, the horizontal angle passes 62 once the aspect exceeds about 1.04. Beyond
    // 1.2 nothing calls for a wider lens, so the vertical angle must sit exactly at its minimum.
    if (c.aspect > 1.2f) {
      EXPECT_NEAR(v, 60, 1e-3);
    }
  }
}

TEST(DesktopIcons, NamedPicturesAndThePlainPanel) {
  std::vector<uint8_t> px;
  // Four bytes a pixel, alpha last, rows of 64: the stride must match the size given to
  // renderIcon. The buffer is captured by reference, so each call reads the latest icon.
  auto alphaAt = [&](int x, int y) { return px[(static_cast<size_t>(y) * 64 + x) * 4 + 3]; };
  renderIcon("btn_pause", 64, px);
  EXPECT_TRUE(hasIcon("btn_pause"));
  EXPECT_EQ(alphaAt(32, 32), 0) << "gap between the bars";
  EXPECT_EQ(alphaAt(20, 32), 255) << "a bar";
  renderIcon("CoinIcon", 64, px);
  EXPECT_GT(px[(32 * 64 + 10) * 4 + 0], 200);  // gold
  EXPECT_EQ(alphaAt(1, 1), 0) << "round";
  // A name without a picture still renders, as a plain rounded panel.
  EXPECT_FALSE(hasIcon("menu_background"));
  renderIcon("menu_background", 64, px);
  EXPECT_EQ(alphaAt(32, 32), 255);
  EXPECT_EQ(alphaAt(0, 0), 0) << "rounded corner";
}

TEST(DesktopButtons, LooksByState) {
  engine::UIButton b;
  // The states pile up on the same button and are never cleared, so this also checks precedence:
  // pressed wins over hovered, and disabled over both.
  b.color = {0.2f, 0.6f, 0.2f, 1};
  glm::vec4 normal = UiRenderer::buttonColour(b, 1);
  b.hovered = true;
  glm::vec4 hover = UiRenderer::buttonColour(b, 1);
  b.pressedLook = true;
  glm::vec4 pressed = UiRenderer::buttonColour(b, 1);
  b.isEnabled = false;
  glm::vec4 off = UiRenderer::buttonColour(b, 1);
  EXPECT_EQ(normal, b.color);
  EXPECT_GT(hover.g, normal.g);
  EXPECT_LT(pressed.g, normal.g);
  // Red and green start at 0.2 and 0.6, so their being equal shows that the colour has been
  // drained.
  EXPECT_FLOAT_EQ(off.r, off.g);
  EXPECT_LT(off.a, 1);
}

TEST(DesktopSound, EveryNameGivesSound) {
  const char* names[] = {"music", "coin", "magnet", "pass1", "pass2", "pass3", "pass4", "punch", "jump", "mega_coin",
                         "diamond", "glider", "crash", "click", "helicopter", "no such sound"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    std::vector<float> s = synthesize(n, 22050);
    ASSERT_FALSE(s.empty());
    float peak = 0;
    // The peak must stay within full scale yet be loud enough to tell from silence.
    for (float v : s) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
    EXPECT_EQ(s, synthesize(n, 22050)) << "same name, same samples";
  }
  std::vector<float> music = synthesize("music", 22050);
  // Lengths are in samples: ten seconds is 220500, and the blip must stay under 6615, three tenths
  // of a second.
  EXPECT_GT(music.size(), 22050u * 10);
  EXPECT_LT(std::fabs(music.front() - music.back()), 0.25f) << "loops without a jump";
  EXPECT_LT(synthesize("no such sound", 22050).size(), 22050u * 3 / 10) << "a short blip";
  EXPECT_NE(synthesize("pass1", 22050), synthesize("pass2", 22050));
}

TEST(DesktopSound, NamesComeFromTheLevels) {
  std::string dir = render_support::tempDir("sounds");
  render_support::writeFile(dir + "/levels/a.json", R"({
    // comments are allowed
    "objects": [{"name": "Cam", "audio": {"clip": "theme_song", "loop": true},
      "components": [{"type": "X", "audioClip": ["coin", "magnet"], "punchSound": "thump",
                      "clipSize": [1, 2, 0], "clippingPanel": "Panel"}]}]})");
  // Names are found in a nested object, a list and a plain string, while clipSize and
  // clippingPanel are passed over despite their spelling. The result is sorted: theme_song comes
  // first in the file but third here.
  std::vector<std::string> names = soundNamesInData(dir);
  EXPECT_EQ(names, (std::vector<std::string>{"coin", "magnet", "theme_song", "thump"}));
  std::filesystem::remove_all(dir);
}

TEST(DesktopTouches, OnePhaseChangeAStep) {
  using engine::TouchPhase;
  TouchTracker tt;
  std::vector<engine::Touch> touches;
  std::vector<std::string> rec;
  auto step = [&]() {
    // What engine::Input::beginFrame() does between steps.
    std::vector<engine::Touch> kept;
    // Ageing must precede apply(): ended touches are dropped and the rest turn Stationary, so a
    // phase is seen for one step only.
    for (auto t : touches)
      if (t.phase != TouchPhase::Ended) {
        t.phase = TouchPhase::Stationary;
        kept.push_back(t);
      }
    touches = kept;
    rec.clear();
    tt.apply(touches, &rec);
  };
  // A quick flick between two steps: began, moved and ended on three steps, moves merged.
  tt.down(TouchTracker::kMouse, {100, 200});
  tt.move(TouchTracker::kMouse, {110, 260});
  tt.move(TouchTracker::kMouse, {120, 320});
  // The release point differs from the last move, and the Ended touch must carry its own position,
  // 330 rather than 320.
  tt.up(TouchTracker::kMouse, {120, 330});
  step();
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(rec, std::vector<std::string>{"touch 100 200 began"});
  step();
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].phase, TouchPhase::Moved);
  EXPECT_EQ(touches[0].position, engine::Vec2(120, 320));
  EXPECT_EQ(rec, std::vector<std::string>{"touch 120 320 moved"});
  step();
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].phase, TouchPhase::Ended);
  EXPECT_EQ(rec, std::vector<std::string>{"touch 120 330 ended"});
  // Nothing is queued any more; this step only drops the touch that ended in the previous one.
  step();
  EXPECT_TRUE(touches.empty());
  EXPECT_TRUE(tt.idle());

  // Two fingers get their own ids; a freed id is used again.
  tt.down(7, {10, 10});
  tt.down(9, {50, 50});
  step();
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].fingerId, 0);
  EXPECT_EQ(touches[1].fingerId, 1);
  tt.up(7, {10, 10});
  // The first step reports finger 7 as ended, the second removes it and leaves only id 1.
  step();
  step();
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_EQ(touches[0].fingerId, 1);
  tt.down(8, {30, 30});
  step();
  ASSERT_EQ(touches.size(), 2u);
  // The new touch takes the freed id 0 but is appended after id 1, so position in the list does
  // not follow the id.
  EXPECT_EQ(touches[1].fingerId, 0);
  // A move with nothing pressed is a hover and makes no touch.
  tt.move(3, {1, 1});
  step();
  EXPECT_EQ(touches.size(), 2u);
}

}  // namespace
