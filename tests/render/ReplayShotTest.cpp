// A replay watched in the window draws the run as it was played: the replay a simulated
// session kept, watched to a step, gives the same picture, pixel for pixel, as a screenshot of
// the same session at that step.
#include <gtest/gtest.h>

#include <filesystem>

#include "RenderSupport.h"
#include "app/ReplayFile.h"
#include "shared/DailyRun.h"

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

// --save-replay in the window: the session's replay is written at exit (its path tried before
// the window opens, as the other output files are); with a screenshot it is refused.
TEST(ReplayShot, TheWindowWritesItsSessionsReplayAtExit) {
  const std::string home = render_support::tempDir("window-replay");
  const std::string script = home + "/daily.txt", replay = home + "/window.vrp";
  render_support::writeFile(script, "at 3 click MenuDailyButton\nat 6 click DailyPlayButton\nat 30 swipe left\n");
  const auto r = render_support::runGame({"--level", "1", "--memory-profile", "--daily", "2027-01-02", "--script",
                                          script, "--frames", "40", "--save-replay", replay},
                                         home);
  ASSERT_EQ(r.status, 0) << r.output;
  app::replay::Replay got;
  const auto res = app::replay::readFile(replay, got);
  ASSERT_TRUE(res.ok) << res.reason;
  bool street = false, swipe = false;
  for (const auto& c : got.inputs) {
    street |= c.verb == "seed" && c.args == std::vector<std::string>{std::to_string(shared::dailySeed(20820))};
    swipe |= c.verb == "swipe";
  }
  EXPECT_TRUE(street && swipe) << "the run's street and its swipe are in the window's replay";
  EXPECT_FALSE(got.end);  // stopped mid-run
  struct Refused {
    std::vector<std::string> args;
    const char* says;
  };
  const Refused refused[] = {
      {{"--level", "1", "--save-replay", home + "/no/such/folder/x.vrp"}, "no/such/folder/x.vrp"},
      {{"--screenshot", home + "/a.png", "--save-replay", home + "/b.vrp"}, "--screenshot"},
  };
  for (const Refused& c : refused) {
    const auto out = render_support::runGame(c.args, home, 30);
    EXPECT_EQ(out.status, 2) << out.output;
    EXPECT_NE(out.output.find(c.says), std::string::npos) << out.output;
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
