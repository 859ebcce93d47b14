// A replay watched in the window draws the run as it was played: the replay a simulated
// session kept, watched to a step, gives the same picture, pixel for pixel, as a screenshot of
// the same session at that step.
#include <gtest/gtest.h>

#include <filesystem>

#include "RenderSupport.h"

namespace {

TEST(ReplayShot, AWatchedReplayDrawsTheSessionItWasRecordedFrom) {
  const std::string home = render_support::tempDir("replay-shot");
  const std::string script = home + "/run.txt", replay = home + "/run.vrp";
  render_support::writeFile(script,
                            "at 3 click TutOnButton\nat 5 click PlayButton\nat 300 swipe left\nat 340 press Jump\n");
  const std::vector<std::string> session{"--level", "1", "--memory-profile", "--seed", "7", "--script", script};
  std::vector<std::string> record{"--headless", "--frames", "700", "--save-replay", replay};
  record.insert(record.end(), session.begin(), session.end());
  ASSERT_EQ(render_support::runGame(record, home).status, 0);
  for (int frames : {200, 420}) {
    const std::string a = home + "/session-" + std::to_string(frames) + ".png",
                      b = home + "/watched-" + std::to_string(frames) + ".png";
    std::vector<std::string> shot{"--screenshot", a, "--frames", std::to_string(frames)};
    shot.insert(shot.end(), session.begin(), session.end());
    const render_support::Image original = render_support::screenshot(shot, home, a);
    const render_support::Image watched =
        render_support::screenshot({"--replay", replay, "--screenshot", b, "--frames", std::to_string(frames)}, home, b);
    ASSERT_EQ(original.w, watched.w);
    ASSERT_EQ(original.h, watched.h);
    ASSERT_GT(original.w, 0);
    EXPECT_TRUE(original.rgb == watched.rgb) << "frame " << frames;
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
