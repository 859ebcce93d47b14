// A label that wraps breaks its text between words to fit its width, and keeps to it; the
// same text unwrapped runs past its box on one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RenderSupport.h"

namespace {

using render_support::Image;

const char* kText = "Travel in style and satiate your need for speed. Watch out for pesky obstacles though!";

Image labelShot(const std::string& root, bool wrap) {
  const std::string d = root + (wrap ? "/wrapped" : "/plain");
  render_support::writeFile(d + "/clips/fixture.json", R"({"fixture": {"idle": {"length": 1, "loop": true}}})");
  std::filesystem::copy_file(std::string(VELMORA_DATA_DIR) + "/settings.json", d + "/settings.json",
                             std::filesystem::copy_options::overwrite_existing);
  render_support::writeFile(d + "/levels/start.json", R"({"objects": [{"name": "Start"}]})");
  render_support::writeFile(d + "/levels/game.json", std::string(R"({"objects": [{"name": "UI", "children": [
      {"name": "Text", "components": [{"type": "UILabel", "text": ")") + kText + R"(", "fontSize": 24,
        "color": [1, 1, 0], "width": 240, "height": 300, "wrap": )" + (wrap ? "true" : "false") + "}]}]}]}");
  const std::string png = d + "/shot.png";
  return render_support::screenshot({"--data", d, "--level", "1", "--memory-profile", "--screenshot", png, "--frames",
                                     "2", "--size", "540x960"},
                                    root, png);
}

TEST(WrappedLabel, BreaksBetweenWordsToFitItsWidth) {
  const std::string root = render_support::tempDir("wrap");
  const Image wrapped = labelShot(root, true), plain = labelShot(root, false);
  std::filesystem::remove_all(root);
  ASSERT_EQ(wrapped.w, 540);
  auto yellow = [](const unsigned char* p) { return p[0] > 160 && p[1] > 160 && p[2] < 90; };
  // The box spans x 150..390 and y 330..630 (centred on the 540 x 960 screen).
  const int inBox = wrapped.count(150, 330, 390, 630, yellow);
  EXPECT_GT(inBox, 1000);
  EXPECT_EQ(wrapped.count(0, 0, 146, 960, yellow) + wrapped.count(394, 0, 540, 960, yellow), 0) << "kept to its width";
  // Several lines: text above and below the middle line's band.
  EXPECT_GT(wrapped.count(150, 330, 390, 465, yellow), 100);
  EXPECT_GT(wrapped.count(150, 495, 390, 630, yellow), 100);
  // Unwrapped, the one line leaves the box on both sides.
  EXPECT_GT(plain.count(0, 0, 146, 960, yellow), 100);
  EXPECT_EQ(plain.count(150, 330, 390, 460, yellow), 0);
}

}  // namespace
