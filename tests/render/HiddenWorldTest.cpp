// What a widget's solid quads hide is not shaded: over the world, the world and the widgets
// below them are rejected under them; on a page that covers the screen, its shade is not drawn
// under them. The picture stays what the plain back-to-front order gives. (The world left out
// under a page that covers the screen: WorldMeshTest.)
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "RenderSupport.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/Renderer.h"

namespace {

constexpr int kW = 540, kH = 960;

using Group = desktop::Renderer::Probe::Group;

// Fragments that pass the depth test, per group of draws, and how often each group began.
struct Counts {
  std::array<double, Group::Count> passed{};
  std::array<int, Group::Count> begun{};
};

class PassedCounter : public desktop::Renderer::Probe {
 public:
  PassedCounter() { glGenQueries(Count, queries_); }
  ~PassedCounter() override { glDeleteQueries(Count, queries_); }
  PassedCounter(const PassedCounter&) = delete;
  PassedCounter& operator=(const PassedCounter&) = delete;
  Counts counts;
  void begin(Group g) override {
    ++counts.begun[g];
    glBeginQuery(GL_SAMPLES_PASSED, queries_[g]);
  }
  void end(Group g) override {
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 n = 0;
    glGetQueryObjectui64v(queries_[g], GL_QUERY_RESULT, &n);
    counts.passed[g] += static_cast<double>(n);
  }

 private:
  GLuint queries_[Count] = {};
};

class HiddenWorld : public ::testing::Test {
 protected:
  // In the test's own process (see ranInOwnProcess).
  void open() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    // SDL stays up until the process ends so that the driver is not unloaded before the leak check.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    win_ = std::make_unique<desktop::DesktopWindow>();
    desktop::WindowConfig cfg;
    cfg.width = kW;
    cfg.height = kH;
    std::string err;
    ASSERT_TRUE(win_->create(cfg, err)) << err;
    engine::Registry::resetAll();
    eng_ = std::make_unique<engine::Engine>(VELMORA_DATA_DIR, 1);
    engine::Input::setScreen(kW, kH, 0);
    // A street filling the lower half of the screen, the sky above it.
    engine::GameObject& cam = eng_->scene().create("Main Camera");
    cam.setLocalPosition({0, 23, -30});
    cam.setLocalRotation(engine::eulerDegrees(15, 0, 0));
    for (double z : {-60.0, 240.0}) {
      engine::GameObject& road = eng_->scene().create("Road");
      road.setLocalPosition({0, 0, z});
      road.renderer().model = "road";
    }
  }
  void TearDown() override {
    eng_.reset();
    win_.reset();
    engine::Registry::resetAll();
  }
  template <class W>
  W& add(const char* name, const char* type, int depth, glm::vec4 colour, engine::Vec3 at, float w, float h) {
    engine::GameObject& o = eng_->scene().create(name);
    o.setLocalPosition(at);
    auto& widget = static_cast<W&>(eng_->scene().add(o, std::make_unique<W>(), type));
    widget.depth = depth;
    widget.color = colour;
    widget.width = w;
    widget.height = h;
    eng_->scene().setUpNew();
    return widget;
  }
  // Draws the scene (twice: the first frame builds what it needs), counting the last one.
  Counts drawCounted() {
    win_->makeCurrent();
    win_->draw(eng_->scene(), 0);
    PassedCounter counter;
    win_->renderer().setProbe(&counter);
    win_->draw(eng_->scene(), 0);
    win_->renderer().setProbe(nullptr);
    return counter.counts;
  }
  // The colour of a pixel of the last frame drawn, y down from the top.
  static std::array<int, 3> pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  std::unique_ptr<desktop::DesktopWindow> win_;
  std::unique_ptr<engine::Engine> eng_;
};

// A solid button over the street: the street under its plain face is rejected, a translucent
// sprite below the button does not show through it, one above it is blended over it, and the
// street around it is drawn as without the button.
TEST_F(HiddenWorld, SolidWidgetsHideWhatLiesUnderThem) {
  if (render_support::ranInOwnProcess()) return;
  ASSERT_NO_FATAL_FAILURE(open());
  const glm::vec4 green(0.2f, 0.7f, 0.3f, 1), red(1, 0, 0, 0.5f), blue(0, 0, 1, 0.5f);
  // Centred 200 px above the bottom edge (y down: rows 660..860), over the road.
  auto& button = add<engine::UIButton>("Solid", "UIButton", 50, green, {0, 200, 0}, 300, 200);
  button.anchor = engine::Anchor::Bottom;
  auto& under = add<engine::UISprite>("Under", "UISprite", 40, red, {-100, 200, 0}, 200, 100);
  under.anchor = engine::Anchor::Bottom;
  auto& over = add<engine::UISprite>("Over", "UISprite", 60, blue, {100, 200, 0}, 200, 100);
  over.anchor = engine::Anchor::Bottom;

  button.enabled = false;
  const Counts without = drawCounted();
  const auto streetBeside = pixel(60, 760), streetAbove = pixel(270, 640);
  button.enabled = true;
  const Counts with = drawCounted();

  // The face less its rounded corners (14 px) is solid: about 56,000 pixels of street.
  const double face = 300.0 * 200 - 4 * 14 * 14;
  EXPECT_LT(with.passed[Group::Level], without.passed[Group::Level] - 0.95 * face);
  auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(a[k] - b[k]) > 2) return false;
    return true;
  };
  const std::array<int, 3> g{51, 179, 77}, blended{26, 89, 166};
  EXPECT_TRUE(near(pixel(200, 760), g)) << "under the button: its face only";
  EXPECT_TRUE(near(pixel(340, 760), blended)) << "the sprite above is blended over the face";
  EXPECT_TRUE(near(pixel(270, 700), g));
  EXPECT_EQ(pixel(60, 760), streetBeside);
  EXPECT_EQ(pixel(270, 640), streetAbove);
}

// A page's solid shade over the whole screen, a solid panel on it and a translucent sprite
// between the two across the panel's edge: the shade is drawn around the panel only, the
// sprite shows over the shade and not over the panel.
TEST_F(HiddenWorld, APageShadeLeavesOutItsSolidPanels) {
  if (render_support::ranInOwnProcess()) return;
  ASSERT_NO_FATAL_FAILURE(open());
  auto& shade = add<engine::UISprite>("Shade", "UISprite", 40, {0.1f, 0.1f, 0.2f, 1}, {0, 0, 0}, 0, 0);
  shade.fillScreen = true;
  // 300 x 200 in the middle of the screen (rows 380..580, columns 120..420).
  add<engine::UISprite>("Panel", "UISprite", 60, {0.9f, 0.5f, 0.1f, 1}, {0, 0, 0}, 300, 200);
  add<engine::UISprite>("Between", "UISprite", 50, {1, 0, 0, 0.5f}, {-150, 0, 0}, 100, 100);

  const Counts c = drawCounted();
  EXPECT_EQ(c.begun[Group::Level], 0) << "the page covers the world";
  // The shade around the panel, the panel, the sprite: the screen and the sprite once each.
  EXPECT_LT(c.passed[Group::Ui], kW * kH + 100 * 100 + 1000) << "the shade drawn under the panel";
  EXPECT_GE(c.passed[Group::Ui], kW * kH);
  auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(a[k] - b[k]) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(pixel(270, 480), {230, 128, 26})) << "the panel";
  EXPECT_TRUE(near(pixel(130, 480), {230, 128, 26})) << "the panel over the sprite";
  EXPECT_TRUE(near(pixel(90, 480), {140, 13, 25})) << "the sprite over the shade";
  EXPECT_TRUE(near(pixel(270, 300), {26, 26, 51})) << "the shade";
}

}  // namespace
