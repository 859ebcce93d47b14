// The ghost in a picture: a screenshot racing a replay shows its runner see-through in the
// lane it ran in and the lead in the HUD, and nothing else of the picture changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "RenderSupport.h"

namespace {

TEST(GhostShot, TheGhostRunsSeeThroughBesideThePlayerAndTheLeadShows) {
  const std::string home = render_support::tempDir("ghost-shot");
  ASSERT_FALSE(home.empty());
  // The ghost's run goes to the left lane; the player's stays in the middle.
  const std::string ghostScript = home + "/ghost.txt", playerScript = home + "/player.txt", ghost = home + "/ghost.vrp";
  render_support::writeFile(ghostScript, "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\nat 250 swipe left\n");
  render_support::writeFile(playerScript, "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\n");
  const auto made = render_support::runGame({"--headless", "--memory-profile", "--level", "1", "--seed", "5", "--frames",
                                             "1200", "--script", ghostScript, "--save-replay", ghost},
                                            home);
  ASSERT_EQ(made.status, 0) << made.output;
  auto shot = [&](const std::string& png, bool withGhost) {
    std::vector<std::string> args{"--screenshot", png, "--level", "1", "--memory-profile", "--seed", "5",
                                  "--frames", "300", "--script", playerScript};
    if (withGhost) args.insert(args.end(), {"--ghost", ghost});
    return render_support::screenshot(args, home, png);
  };
  const render_support::Image with = shot(home + "/with.png", true), without = shot(home + "/without.png", false);
  ASSERT_EQ(with.w, without.w);
  ASSERT_EQ(with.h, without.h);
  ASSERT_EQ(with.w, 540);
  auto differ = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char *a = with.at(x, y), *b = without.at(x, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12) ++n;
      }
    return n;
  };
  EXPECT_GT(differ(0, 560, 200, 760), 500) << "the ghost in the left lane";
  EXPECT_GT(differ(40, 175, 260, 215), 50) << "the lead under the score";
  EXPECT_EQ(differ(300, 240, 540, 960), 0) << "the rest of the world is the same";
  // See-through: the street shows through it (its pixels are blends, not the runner's own).
  int through = 0;
  for (int y = 560; y < 760; ++y)
    for (int x = 0; x < 200; ++x) {
      const unsigned char *a = with.at(x, y), *b = without.at(x, y);
      const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      if (d > 12 && d < 300) ++through;
    }
  EXPECT_GT(through, 300);
  std::filesystem::remove_all(home);
}

}  // namespace
