// The world's meshes on the GPU: how a mesh is cut into chunks for culling, that a run draws
// every frame from meshes built when its level appeared, and that what it leaves out is hidden.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "../support/GameFixture.h"
#include "RenderSupport.h"
#include "app/Simulator.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/GpuMesh.h"
#include "platform/desktop/Models.h"
#include "platform/desktop/Renderer.h"
#include "platform/desktop/StreetRows.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "track/GameScript.h"

namespace {

using namespace desktop;

// Chunks are runs of consecutive triangles covering the whole mesh in its built order (decals
// drawn after what they lie on stay after it), none across the start of the part hidden ahead,
// each inside its sphere and, unless it is a single triangle, no wider than the chunk span.
TEST(DesktopMeshChunks, RunsInBuiltOrderWithinTheirBounds) {
  std::vector<Mesh> meshes;
  for (const ModelKind& k : kModelKinds)
    for (uint32_t variant : {0u, 3u}) {
      meshes.emplace_back();
      buildModel(k, k.extent, variant, {}, 0, meshes.back());
    }
  // A long strip with small pieces on it, and the empty mesh.
  meshes.emplace_back();
  MeshBuilder b(meshes.back());
  b.quadUp(-30, 30, 0, 300, 0, rgb(1, 1, 1));
  for (float z = 0; z < 300; z += 10) b.box({0, 1, z}, {1, 1, 1}, rgb(1, 0, 0));
  meshes.emplace_back();

  for (size_t m = 0; m < meshes.size(); ++m) {
    SCOPED_TRACE("mesh " + std::to_string(m));
    const Mesh& mesh = meshes[m];
    std::vector<GpuMesh::Chunk> chunks;
    GpuMesh::cut(mesh, chunks);
    int next = 0;
    for (const GpuMesh::Chunk& c : chunks) {
      ASSERT_EQ(c.first, next);
      EXPECT_TRUE(c.first + c.count <= static_cast<int>(mesh.hiddenAheadFrom) || c.first >= static_cast<int>(mesh.hiddenAheadFrom));
      ASSERT_GT(c.count, 0);
      ASSERT_EQ(c.count % 3, 0);
      ASSERT_LE(c.count, GpuMesh::kChunkTriangles * 3);
      glm::vec3 lo = mesh.v[c.first].p, hi = lo;
      for (int i = c.first; i < c.first + c.count; ++i) {
        EXPECT_LE(glm::length(mesh.v[i].p - c.centre), c.radius * 1.0001f + 1e-4f) << "vertex " << i;
        lo = glm::min(lo, mesh.v[i].p);
        hi = glm::max(hi, mesh.v[i].p);
      }
      if (c.count > 3) {
        EXPECT_LE(std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}), GpuMesh::kChunkSpan);
      }
      next += c.count;
    }
    EXPECT_EQ(next, static_cast<int>(mesh.v.size()));
  }
}

// The street's rows of buildings hide a box beyond them only when every line of sight to it runs
// low through a stretch they line and far enough along it to meet a building.
TEST(DesktopStreetRows, HideOnlyWhatEveryLineOfSightMeetsThemFor) {
  const BuildingRows rows = *buildingRowsOf("road", {120, 60, 600});
  // Pieces end to end from -100 to 1100, none from there to 1300, more up to 1900.
  StreetRows street;
  street.add(-100, rows);
  street.add(500, rows);
  street.add(1300, rows);
  street.finish();
  const glm::vec2 eye(0, 23);  // boxes are placed from the eye
  struct Case {
    const char* what;
    glm::vec3 centre, half;
    bool hidden;
  };
  // A box 240 to 280 across is seen through the rows at about an eighth to a fifth of its
  // distance along the street.
  const Case cases[] = {
      {"a low tower ahead beside the street", {260, -3, 400}, {20, 20, 20}, true},
      {"the same on the other side", {-260, -3, 400}, {20, 20, 20}, true},
      {"seen across the join of two pieces", {260, -3, 3800}, {20, 20, 20}, true},
      {"its top above the rows' lowest building", {260, 60, 400}, {20, 20, 20}, false},
      {"seen through the stretch without buildings", {260, -3, 7000}, {20, 20, 20}, false},
      {"nearly straight across, through a gap", {260, -3, 5}, {20, 20, 2}, false},
      {"as near as the rows themselves", {40, -18, 300}, {2, 2, 2}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(street.hides(eye, c.centre, c.half), c.hidden) << c.what;
  EXPECT_FALSE(street.hides({33.5f, 23}, {260, -3, 400}, {20, 20, 20})) << "an eye among the buildings";
  StreetRows none;
  none.finish();
  EXPECT_FALSE(none.hides(eye, {260, -3, 400}, {20, 20, 20})) << "no street pieces";
}

class WorldMeshes : public testing_support::GameFixture {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    // SDL stays up until the process ends so that the driver is not unloaded before the leak check.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
};

// Through a run with a glider flight and its coin trail, a bike ride and a crash, every static
// mesh a frame draws was built when the level first appeared: no drawn frame builds one.
TEST_F(WorldMeshes, ARunBuildsNoMeshAfterItsLevelAppears) {
  if (render_support::ranInOwnProcess()) return;
  boot(1, 7);
  DesktopWindow win;
  WindowConfig cfg;
  cfg.width = 90;  // the meshes do not depend on the size; a small window draws fast
  cfg.height = 160;
  std::string err;
  ASSERT_TRUE(win.create(cfg, err)) << err;
  std::vector<app::ScriptCommand> cmds;
  std::istringstream in(
      "at 1 set GameScript.isTutorialOn false\n"
      "at 5 click PlayButton\n"
      "at 100 set PlayerController.reviving true\n"
      "at 260 set PlayerController.glider true\n"
      "at 700 set PlayerController.bike true\n"
      "at 740 set PlayerController.reviving true\n"
      "at 1000 set PlayerController.reviving false\n");
  ASSERT_TRUE(app::parseScript(in, cmds, err)) << err;
  app::ScriptPlayer script(std::move(cmds));
  int objects = 0, streamed = 0;
  for (long f = 1; f <= 1300; ++f) {
    engine::Input::beginFrame();
    if ((f == 1 && !script.apply(0, *eng, &clock, err, nullptr)) || !script.apply(f, *eng, &clock, err, nullptr)) FAIL() << err;
    eng->frame();
    clock.advance(1.0 / 60.0);
    if (f > 1 && f % 3 != 0) continue;
    win.draw(eng->scene(), 0);
    win.present();
    const Renderer::Stats& st = win.renderer().stats();
    if (f > 1) {
      ASSERT_EQ(st.meshesBuilt, 0) << "frame " << f;
    }
    objects = std::max(objects, st.objects);
    streamed = std::max(streamed, st.streamed);
  }
  EXPECT_GT(objects, 20);  // the street was drawn
  EXPECT_GT(streamed, 0);  // and a posed runner
}

// What the street's buildings set aside as hidden from a view ahead (the sides facing the runner
// behind a nearer neighbour, faces turned away), and the skyline's towers behind them, are left
// out of the run's frames and not missed: through the menu's view back along the street behind
// the start (whose pieces are built to be seen that way), a run with lane changes, jumps, a
// glider flight and a bike ride, a crash and the capture scene staged behind the start, in a
// tall and a wide window, every frame drawn without it is the same picture, pixel for pixel, as
// with it.
TEST_F(WorldMeshes, WhatAViewAheadLeavesOutIsHidden) {
  if (render_support::ranInOwnProcess()) return;
  boot(1, 7);
  struct Shape {
    int w, h;
  };
  // The menu's still view is drawn in the full-size windows too, where a sliver of a face the
  // small ones round away would show.
  const Shape shapes[] = {{180, 320}, {320, 180}, {540, 960}, {1280, 720}};
  constexpr int kSmall = 2;
  DesktopWindow wins[4];
  std::string err;
  for (int i = 0; i < 4; ++i) {
    WindowConfig cfg;
    cfg.width = shapes[i].w;
    cfg.height = shapes[i].h;
    ASSERT_TRUE(wins[i].create(cfg, err)) << err;
  }
  std::vector<app::ScriptCommand> cmds;
  std::istringstream in(
      "at 1 set GameScript.isTutorialOn false\n"
      "at 5 click PlayButton\n"
      "at 100 set PlayerController.reviving true\n"
      "at 430 press Left\n"
      "at 470 press Jump\n"
      "at 520 press Right\n"
      "at 560 press Right\n"
      "at 600 set PlayerController.glider true\n"
      "at 1000 set PlayerController.bike true\n"
      "at 1050 press Left\n"
      "at 1200 set PlayerController.reviving false\n"
      "at 1210 set PlayerController.fallBack true\n");
  ASSERT_TRUE(app::parseScript(in, cmds, err)) << err;
  app::ScriptPlayer script(std::move(cmds));
  // The picture drawn with or without what a view ahead cannot see, and what was left out.
  long skylineLeftOut = 0;
  const auto picture = [&](DesktopWindow& win, bool everything, std::vector<unsigned char>& px) {
    win.renderer().setSendHiddenAhead(everything);
    win.draw(eng->scene(), 0);
    const Shape& s = shapes[&win - wins];
    px.resize(static_cast<size_t>(s.w) * s.h * 4);
    glReadPixels(0, 0, s.w, s.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    win.present();
    const Renderer::Stats& st = win.renderer().stats();
    skylineLeftOut += st.behindStreet;
    return st.hiddenAhead;
  };
  std::vector<unsigned char> all, ahead;
  long leftOut = 0, menuLeftOut = 0, capture = 0, captureLeftOut = 0;
  for (long f = 1; f <= 1700; ++f) {
    engine::Input::beginFrame();
    if ((f == 1 && !script.apply(0, *eng, &clock, err, nullptr)) || !script.apply(f, *eng, &clock, err, nullptr)) FAIL() << err;
    eng->frame();
    clock.advance(1.0 / 60.0);
    if (f % 5 != 2) continue;
    for (DesktopWindow& win : wins) {
      if (&win - wins >= kSmall && f >= 5) continue;
      SCOPED_TRACE("frame " + std::to_string(f) + ", window " + std::to_string(&win - wins));
      win.makeCurrent();
      EXPECT_EQ(picture(win, true, all), 0);
      const int out = picture(win, false, ahead);
      if (f < 5) menuLeftOut += out;
      if (velmora::PlayerController::endCutscene) {
        ++capture;
        captureLeftOut += out;
      }
      leftOut += out;
      size_t differ = 0;
      for (size_t i = 0; i < all.size(); ++i) differ += all[i] != ahead[i];
      ASSERT_EQ(differ, 0u) << "a part left out was seen";
    }
  }
  EXPECT_GT(leftOut, 10000);
  EXPECT_GT(skylineLeftOut, 10000);
  EXPECT_GT(menuLeftOut, 1000) << "the menu looks back along the street";
  EXPECT_GT(capture, 10) << "frames of the capture scene";
  std::printf("left out: %ld, of it on the menu %ld, in %ld frames of the capture scene %ld\n", leftOut, menuLeftOut,
              capture, captureLeftOut);
}

// Under the results page, whose shade hides the whole screen, not one object of the world is
// drawn; under the see-through save-me page before it, the street still is.
TEST_F(WorldMeshes, NothingOfTheWorldIsDrawnUnderAnOpaquePage) {
  if (render_support::ranInOwnProcess()) return;
  boot(1, 7);
  DesktopWindow win;
  WindowConfig cfg;
  cfg.width = 90;
  cfg.height = 160;
  std::string err;
  ASSERT_TRUE(win.create(cfg, err)) << err;
  win.publishScreen();
  using UI = velmora::UIManagerScript;
  velmora::GameScript::isTutorialOn = false;
  ASSERT_TRUE(click("PlayButton"));
  step();
  velmora::PlayerController::playerLookBack = true;  // the chaser has come close
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_HUD && velmora::CameraScript::cameraSet; }, 1200));
  step(60);
  velmora::GameScript::gameSpeed = 0;
  velmora::PlayerController::vehicleHit = true;
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_SAVE_ME; }, 600));
  step(10);
  win.draw(eng->scene(), 0);
  EXPECT_GT(win.renderer().stats().objects, 5) << "the street under the save-me page";
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_RESULT; }, 3000));
  step(10);
  win.draw(eng->scene(), 0);
  EXPECT_EQ(win.renderer().stats().objects, 0);
  EXPECT_GT(win.renderer().stats().widgets, 5) << "the page itself";
}

}  // namespace
