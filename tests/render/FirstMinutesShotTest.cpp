// Pictures of the first minutes as a new player sees them, taken by the built game: the world
// behind the start (main menu) and around the capture scene is never an empty sky, and two
// launches without a seed lay different streets.
#include <filesystem>
#include <fstream>
#include <utility>

#include "RenderSupport.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"

namespace {

using render_support::Image;

// The renderer's sky colour, as it lands in the picture.
bool sky(const unsigned char* p) { return render_support::near(p, 168, 201, 230, 14); }

class FirstMinutesShot : public render_support::SteppedGame {
 protected:
  void SetUp() override { home_ = render_support::tempDir("first"); }
  void TearDown() override {
    SteppedGame::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  std::string script(const std::string& name, const std::string& text) {
    std::string path = home_ + "/" + name;
    render_support::writeFile(path, text);
    return path;
  }
  // One picture after `frames` steps; extra arguments (a script, a seed, a log) as given.
  Image shot(const std::string& tag, long frames, std::vector<std::string> extra, const char* size = "540x960",
             const std::string& profilePath = "") {
    std::string png = home_ + "/" + tag + ".png";
    std::vector<std::string> args{"--level", "1", "--size", size, "--screenshot", png, "--frames", std::to_string(frames)};
    if (profilePath.empty()) args.push_back("--memory-profile");
    else args.insert(args.end(), {"--profile", profilePath});
    args.insert(args.end(), extra.begin(), extra.end());
    return render_support::screenshot(args, home_, png);
  }
  static double share(const Image& img, float y0, float y1, bool (*pred)(const unsigned char*)) {
    const int a = static_cast<int>(img.h * y0), b = static_cast<int>(img.h * y1);
    const int n = img.count(0, a, img.w, b, pred);
    return static_cast<double>(n) / std::max(1, img.w * (b - a));
  }
  std::string home_;
};

const char* kPlainRun = "at 3 click TutOnButton\nat 5 click PlayButton\n";

// The menu camera looks back past the runner, over where the road begins: there stands the
// street going on behind the start, its buildings and the ground, not sky.
TEST_F(FirstMinutesShot, TheStreetGoesOnBehindTheStart) {
  for (const char* size : {"540x960", "1280x720"}) {
    SCOPED_TRACE(size);
    Image img = shot(std::string("menu-") + size, 10, {"--seed", "1"}, size);
    ASSERT_GT(img.w, 0);
    // Between the menu's title band and the runner's feet: the street, with at most a strip of
    // sky above its far end.
    EXPECT_LT(share(img, 0.36f, 0.55f, sky), 0.15);
    // Below the feet: road and pavement, no sky at all.
    EXPECT_LT(share(img, 0.6f, 1.0f, sky), 0.01);
  }
}

// The menu's title band stops short of the sound button: on the menu it shows as bright as
// during the run, not dimmed as if switched off.
TEST_F(FirstMinutesShot, TheSoundButtonIsNotDimmedOnTheMenu) {
  const std::string run = script("run.txt", kPlainRun);
  auto white = [](const unsigned char* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
  for (const char* size : {"540x960", "720x1280", "1280x720"}) {
    SCOPED_TRACE(size);
    Image menu = shot(std::string("sound-menu-") + size, 30, {"--seed", "1"}, size);
    Image running = shot(std::string("sound-run-") + size, 60, {"--seed", "1", "--script", run}, size);
    ASSERT_GT(menu.w, 0);
    ASSERT_GT(running.w, 0);
    // The button's corner of the screen, where nothing else is white.
    const int x0 = menu.w - 100, y1 = menu.h / 10;
    const int lit = running.count(x0, 0, menu.w, y1, white);
    ASSERT_GT(lit, 1000) << "no sound button in the run's picture";
    EXPECT_GT(menu.count(x0, 0, menu.w, y1, white), lit * 9 / 10);
  }
}

// The capture scene is staged behind the start of the street: the chaser and the runner stand
// on the road there, with buildings round them.
TEST_F(FirstMinutesShot, TheCaptureSceneStandsOnTheStreet) {
  // Learn, by stepping the same run here, when the capture scene plays.
  const long capture =
      runUntil(kPlainRun, 4000, [](long) { return velmora::PlayerController::state == velmora::CharacterState::EndCutscene; });
  ASSERT_GT(capture, 0) << "the run never crashed";
  Image img = shot("capture", capture + 60, {"--seed", "1", "--script", script("run.txt", kPlainRun)});
  ASSERT_GT(img.w, 0);
  EXPECT_LT(share(img, 0.45f, 1.0f, sky), 0.01);
  EXPECT_LT(share(img, 0.0f, 1.0f, sky), 0.35);
}

// Without --seed each launch logs the seeds it drew and lays its own street; with --seed every
// launch lays the same one.
TEST_F(FirstMinutesShot, TwoLaunchesWithoutASeedLayDifferentStreets) {
  // Collisions are held off: a run that crashes ends in the capture scene, which looks the same
  // whatever the street, and an unseeded run may crash anywhere.
  std::string text = "at 3 click TutOnButton\nat 5 click PlayButton\nat 300 press Left\n";
  for (int f = 60; f < 700; f += 100) text += "at " + std::to_string(f) + " set PlayerController.reviving true\n";
  const std::string run = script("run.txt", text);
  auto seedOf = [](const std::string& log) {
    std::ifstream in(log);
    std::string line, seed;
    while (std::getline(in, line))
      if (line.rfind("seed ", 0) == 0 && seed.empty()) seed = line.substr(5);
    return seed;
  };
  Image a = shot("a", 700, {"--script", run, "--log", home_ + "/a.log"}, "216x384");
  Image b = shot("b", 700, {"--script", run, "--log", home_ + "/b.log"}, "216x384");
  const std::string sa = seedOf(home_ + "/a.log"), sb = seedOf(home_ + "/b.log");
  ASSERT_FALSE(sa.empty());
  ASSERT_FALSE(sb.empty());
  EXPECT_NE(sa, sb);
  EXPECT_NE(a.rgb, b.rgb) << "two launches laid the same street";

  Image c = shot("c", 700, {"--script", run, "--seed", sa}, "216x384");
  Image d = shot("d", 700, {"--script", run, "--seed", sa}, "216x384");
  EXPECT_EQ(c.rgb, d.rgb) << "--seed lays the same street every launch";
}

// The save-me page with no urn greys its urn button (a grey tile where the green one stood) and
// offers the skip; with urns the button is green.
TEST_F(FirstMinutesShot, TheUrnButtonIsGreyWithoutUrns) {
  const long saveMe = runUntil(kPlainRun, 4000, [](long) { return velmora::UIManagerScript::currentPage == 11; });
  ASSERT_GT(saveMe, 0);
  const std::string run = script("run.txt", kPlainRun);
  const std::string withUrns = home_ + "/urns.db";
  // A profile past its first run (whose set-up would zero the urns) with the tutorial still on,
  // so that the same script plays the same run.
  for (const auto& [key, value] : {std::pair{"SetPlayerProfile", "1"}, {"Tutorial", "1"}, {"UrnCnt", "2"}}) {
    auto r = render_support::runGame({"profile", "set", key, value, "--profile", withUrns}, home_);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  Image none = shot("none", saveMe + 20, {"--seed", "1", "--script", run});
  Image some = shot("some", saveMe + 20, {"--seed", "1", "--script", run}, "540x960", withUrns);
  ASSERT_GT(none.w, 0);
  ASSERT_GT(some.w, 0);
  // The urn button's middle band, left of its caption (centre 270, 440 from the top; 320 x 100).
  auto green = [](const unsigned char* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; };
  auto grey = [](const unsigned char* p) { return render_support::neutralGrey(p, 50, 200); };
  const int x0 = 120, x1 = 150, y0 = 415, y1 = 465;
  const int area = (x1 - x0) * (y1 - y0);
  EXPECT_GT(some.count(x0, y0, x1, y1, green), area * 8 / 10);
  EXPECT_GT(none.count(x0, y0, x1, y1, grey), area * 8 / 10);
  EXPECT_EQ(none.count(x0, y0, x1, y1, green), 0);
}

}  // namespace
