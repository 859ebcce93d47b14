// The two runners on the main menu, drawn by the built game offscreen: with "Me" = 1 the
// second runner stands where the first one stood, and she looks different at a glance. Their
// portraits on the runners page are drawn from the same models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RenderSupport.h"

namespace {

using render_support::Image;

class CharacterShot : public ::testing::Test {
 protected:
  void SetUp() override { home_ = render_support::tempDir("runners"); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  // The main menu a second after the game level starts, with that runner selected.
  Image menuWith(int me) {
    const std::string profile = home_ + "/profile-" + std::to_string(me) + ".db";
    for (const auto& [key, value] : {std::pair{"SetPlayerProfile", "1"}, std::pair{"Me", me ? "1" : "0"}}) {
      auto r = render_support::runGame({"profile", "set", key, value, "--profile", profile}, home_);
      EXPECT_EQ(r.status, 0) << r.output;
    }
    const std::string png = home_ + "/menu-" + std::to_string(me) + ".png";
    return render_support::screenshot({"--level", "1", "--profile", profile, "--screenshot", png, "--frames", "60"}, home_,
                                      png);
  }
  std::string home_;
};

// Strong reds: the second runner's jacket (the first wears brown, blue and white).
bool red(const unsigned char* p) { return p[0] > 110 && p[0] > 2 * p[1] && p[0] * 10 > 16 * p[2]; }

TEST_F(CharacterShot, TheSecondRunnerIsDrawnInHerOwnLook) {
  const Image tovan = menuWith(0), lisel = menuWith(1);
  ASSERT_EQ(tovan.w, lisel.w);
  ASSERT_EQ(tovan.h, lisel.h);
  ASSERT_GT(tovan.w, 0);
  // Everything but the runner is the same picture: the differing pixels are hers.
  int differ = 0, x0 = tovan.w, x1 = 0, y0 = tovan.h, y1 = 0;
  for (int y = 0; y < tovan.h; ++y)
    for (int x = 0; x < tovan.w; ++x)
      if (!render_support::near(tovan.at(x, y), lisel.at(x, y)[0], lisel.at(x, y)[1], lisel.at(x, y)[2], 24)) {
        ++differ;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  EXPECT_GT(differ, 400);
  // ... and they lie in one runner-sized patch, not spread over the screen.
  EXPECT_LT(x1 - x0, tovan.w / 3) << x0 << ".." << x1;
  EXPECT_LT(y1 - y0, tovan.h / 3) << y0 << ".." << y1;
  auto count = [&](const Image& img, bool (*pred)(const unsigned char*)) {
    return img.count(x0, y0, x1 + 1, y1 + 1, pred);
  };
  EXPECT_GT(count(lisel, red), count(tovan, red) + 100);
}

// The runners page showing the second runner: her portrait is her model (the red jacket and
// golden hair), not a drawn face in skin colours.
TEST_F(CharacterShot, ThePortraitIsDrawnFromTheRunnersModel) {
  const std::string script = home_ + "/runners.txt";
  std::ofstream(script) << "at 2 call MainMenuButtonsManager.meButtonClicked\nat 3 call MeManager.rightArrowClicked\n";
  const std::string png = home_ + "/runners.png";
  const Image page = render_support::screenshot(
      {"--level", "1", "--memory-profile", "--size", "540x960", "--script", script, "--frames", "40", "--screenshot", png},
      home_, png);
  ASSERT_EQ(page.w, 540);
  // The portrait's square on the card (250 x 250 reference pixels above the name).
  const int x0 = 145, x1 = 395, y0 = 165, y1 = 415;
  auto gold = [](const unsigned char* p) { return p[0] > 170 && p[1] > 120 && p[2] < 90; };
  EXPECT_GT(page.count(x0, y0, x1, y1, red), 6000);
  EXPECT_GT(page.count(x0, y0, x1, y1, gold), 2000);
}

}  // namespace
