// Screenshots of small fixed scenes, taken offscreen by the built game, checked pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>

#include "RenderSupport.h"

namespace {

using render_support::Image;

class RenderShot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { root_ = render_support::tempDir("render"); }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A data directory whose game level holds just these objects.
  std::string dataWith(const std::string& name, const std::string& objects) {
    std::string d = root_ + "/" + name;
    render_support::writeFile(d + "/clips/fixture.json", R"({"fixture": {"idle": {"length": 1, "loop": true}}})");
    std::filesystem::copy_file(std::string(VELMORA_DATA_DIR) + "/settings.json", d + "/settings.json",
                               std::filesystem::copy_options::overwrite_existing);
    render_support::writeFile(d + "/levels/start.json", R"({"objects": [{"name": "Start"}]})");
    render_support::writeFile(d + "/levels/game.json", "{\"objects\": [" + objects + "]}");
    return d;
  }

  Image shot(const std::string& data, const std::string& size, int frames = 2) {
    std::string png = data + "/shot-" + size + ".png";
    return render_support::screenshot({"--data", data, "--level", "1", "--memory-profile", "--screenshot", png,
                                       "--frames", std::to_string(frames), "--size", size},
                                      root_, png);
  }

  static inline std::string root_;
};

const char* kStreet = R"(
  {"name": "Main Camera", "position": [0, 23, -30], "rotation": [15, 0, 0]},
  {"name": "Road0", "model": "road", "position": [0, 0, -60]},
  {"name": "Road1", "model": "road", "position": [0, 0, 240]},
  {"name": "Runner", "model": "tovan"},
  {"name": "Mystery", "model": "no_such_model", "size": [8, 8, 8], "position": [15, 4, 40]}
)";

// The road is grey in the lower middle, the sky above; an unknown model shows magenta on the
// right; the three lanes fill the bottom of the frame at both a tall and a wide window.
TEST_F(RenderShot, StreetFromTheRunCamera) {
  std::string data = dataWith("street", kStreet);
  for (const char* size : {"540x960", "1280x720"}) {
    SCOPED_TRACE(size);
    Image img = shot(data, size);
    ASSERT_GT(img.w, 0);
    const int cx = img.w / 2;
    auto grey = [](const unsigned char* p) { return render_support::neutralGrey(p, 40, 200); };
    EXPECT_GT(img.count(cx - 20, img.h * 9 / 10, cx + 20, img.h * 9 / 10 + 20, grey), 700) << "road below the runner";
    const unsigned char* sky = img.at(cx, 5);
    EXPECT_GT(sky[2], sky[0]) << "bluish sky at the top";
    EXPECT_GT(render_support::lum(sky), 150);
    // Across the bottom row: asphalt, kerbs and pavements (all grey) span most of the width.
    int row = img.h - 3;
    EXPECT_GT(img.count(0, row, img.w, row + 1, grey), img.w / 2);
    auto magenta = [](const unsigned char* p) { return p[0] > 150 && p[2] > 150 && p[1] < 90; };
    EXPECT_GT(img.count(cx, 0, img.w, img.h, magenta), 100) << "unknown model drawn as a magenta box";
    EXPECT_EQ(img.count(0, 0, cx - 10, img.h, magenta), 0);
  }
}

const char* kUi = R"(
  {"name": "UI", "children": [
    {"name": "Countdown", "components": [{"type": "UILabel", "text": "Ready", "fontSize": 90, "bold": true,
      "color": [1, 1, 0], "width": 400, "height": 120}]},
    {"name": "Play", "position": [0, 120, 0], "components": [{"type": "UIButton", "anchor": "bottom",
      "width": 300, "height": 100, "caption": "PLAY", "color": [0.1, 0.7, 0.2]}]},
    {"name": "Locked", "position": [0, -120, 0], "components": [{"type": "UIButton", "anchor": "top",
      "width": 300, "height": 100, "color": [0.9, 0.1, 0.1], "isEnabled": false}]},
    {"name": "Window", "position": [-150, -250, 0], "components": [{"type": "UIPanel", "width": 100,
      "height": 100, "clipSize": [100, 100, 0]}], "children": [
      {"name": "Big", "components": [{"type": "UISprite", "width": 300, "height": 300, "color": [0, 0, 1]}]}]},
    {"name": "Faded", "position": [150, -250, 0], "components": [{"type": "UISprite", "width": 100,
      "height": 100, "color": [1, 1, 1, 0]}]}
  ]}
)";

// Widgets land where UIWidget::screenRect puts them: text pixels in the label's rectangle,
// the button's colour in its rectangle, a disabled button greyed, a clipping panel's child
// cut to the clip window, a transparent sprite not drawn.
TEST_F(RenderShot, WidgetsAtTheirRectangles) {
  std::string data = dataWith("ui", kUi);
  Image img = shot(data, "540x960");
  ASSERT_EQ(img.w, 540);
  ASSERT_EQ(img.h, 960);
  auto yellow = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] < 80; };
  EXPECT_GT(img.count(70, 420, 470, 540, yellow), 1500) << "label text inside its rectangle";
  EXPECT_EQ(img.count(0, 0, 540, 400, yellow) + img.count(0, 560, 540, 960, yellow), 0);

  auto green = [](const unsigned char* p) { return render_support::near(p, 26, 178, 51, 30); };
  EXPECT_GT(img.count(120, 790, 420, 890, green), 300 * 100 / 2) << "button face";
  auto white = [](const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; };
  EXPECT_GT(img.count(170, 800, 370, 880, white), 200) << "caption on the button";

  auto red = [](const unsigned char* p) { return p[0] > 150 && p[1] < 80; };
  EXPECT_EQ(img.count(120, 70, 420, 170, red), 0) << "a disabled button is greyed";
  EXPECT_GT(img.count(130, 80, 410, 160, [](const unsigned char* p) { return render_support::neutralGrey(p, 30, 200); }), 5000);

  auto blue = [](const unsigned char* p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; };
  EXPECT_GT(img.count(72, 682, 168, 778, blue), 96 * 96 - 200) << "inside the clip window";
  EXPECT_EQ(img.count(0, 570, 60, 900, blue) + img.count(180, 570, 280, 900, blue), 0) << "cut off outside it";
  EXPECT_EQ(img.count(0, 590, 540, 670, blue), 0);

  EXPECT_EQ(img.count(370, 680, 470, 780, white), 0) << "alpha 0 draws nothing";
}

// --record writes the session's input as a script the simulator can play again.
TEST_F(RenderShot, RecordsTheSessionAsAScript) {
  std::string data = dataWith("record", kUi);
  std::string script = data + "/in.txt", rec = data + "/rec.txt";
  render_support::writeFile(script, "at 1 press Left\nat 2 back\nat 3 touch 10 20 began\nat 4 touch 10 90 moved\n");
  auto r = render_support::runGame({"--data", data, "--level", "1", "--memory-profile", "--screenshot", data + "/s.png",
                                    "--frames", "6", "--script", script, "--record", rec},
                                   root_);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(rec);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (l.find(" focus ") == std::string::npos) lines.push_back(l);  // the window system's, if any
  EXPECT_EQ(lines, (std::vector<std::string>{"at 1 press Left", "at 2 back", "at 3 touch 10 20 began", "at 4 touch 10 90 moved"}));
}

// Without a sound device the game says so once and carries on silent.
TEST_F(RenderShot, NoSoundDeviceRunsSilent) {
  std::string data = dataWith("silent", kUi);
  std::string png = data + "/shot.png";
  auto r = render_support::runGame({"--data", data, "--level", "1", "--memory-profile", "--screenshot", png, "--frames", "1"},
                                   root_, 180, "no_such_audio_driver");
  EXPECT_EQ(r.status, 0) << r.output;
  size_t first = r.output.find("running silent");
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("running silent", first + 1), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
