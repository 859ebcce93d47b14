// The keyboard focus is drawn: after a direction key the focused button has a bright frame
// around it, and no other button has one; without a key nothing is framed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RenderSupport.h"

namespace {

using render_support::Image;

Image menuShot(const std::string& root, const std::string& script) {
  const std::string d = root + "/data";
  render_support::writeFile(d + "/clips/fixture.json", R"({"fixture": {"idle": {"length": 1, "loop": true}}})");
  std::filesystem::copy_file(std::string(VELMORA_DATA_DIR) + "/settings.json", d + "/settings.json",
                             std::filesystem::copy_options::overwrite_existing);
  render_support::writeFile(d + "/levels/start.json", R"({"objects": [{"name": "Start"}]})");
  // Two dark blue buttons, the larger one (the page's main button) above.
  render_support::writeFile(d + "/levels/game.json", R"({"objects": [{"name": "UI", "components": [{"type": "UIMenuKeys"}], "children": [
      {"name": "Big", "position": [0, 120, 0], "components": [{"type": "UIButton", "width": 300, "height": 100,
        "caption": "", "color": [0.1, 0.1, 0.5, 1]}]},
      {"name": "Small", "position": [0, -120, 0], "components": [{"type": "UIButton", "width": 200, "height": 80,
        "caption": "", "color": [0.1, 0.1, 0.5, 1]}]}]}]})");
  render_support::writeFile(d + "/script.txt", script);
  const std::string png = root + "/shot.png";
  return render_support::screenshot({"--data", d, "--level", "1", "--memory-profile", "--screenshot", png, "--frames",
                                     "4", "--size", "540x960", "--script", d + "/script.txt"},
                                    root, png);
}

TEST(FocusHighlight, FramesTheFocusedButtonOnly) {
  const std::string root = render_support::tempDir("focus");
  const Image none = menuShot(root + "/none", "");
  const Image first = menuShot(root + "/first", "at 1 press Down\n");
  const Image moved = menuShot(root + "/moved", "at 1 press Down\nat 2 press Down\n");
  std::filesystem::remove_all(root);
  ASSERT_EQ(first.w, 540);
  // The focus is cyan: no selection highlight or button of the game's pages is.
  auto cyan = [](const unsigned char* p) { return p[0] < 120 && p[1] > 190 && p[2] > 220; };
  // On screen (y from the top): Big spans y 310..410, x 120..420; Small y 570..650, x 170..370.
  auto aroundBig = [&](const Image& i) { return i.count(100, 290, 440, 430, cyan); };
  auto aroundSmall = [&](const Image& i) { return i.count(150, 550, 390, 670, cyan); };
  EXPECT_EQ(aroundBig(none) + aroundSmall(none), 0);
  // The first key shows the focus on the main button.
  EXPECT_GT(aroundBig(first), 1000);
  EXPECT_EQ(aroundSmall(first), 0);
  EXPECT_EQ(first.count(180, 330, 360, 390, cyan), 0) << "a frame, not a fill";
  // The next key moves it down.
  EXPECT_EQ(aroundBig(moved), 0);
  EXPECT_GT(aroundSmall(moved), 700);
}

}  // namespace
