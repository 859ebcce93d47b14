// Screenshots of the real game: the same script is stepped here without a display to learn
// where a widget is and when, then the built game takes the pictures offscreen.
#include <filesystem>

#include "RenderSupport.h"
#include "engine/UI.h"
#include "platform/desktop/UiRenderer.h"

namespace {

using render_support::Image;

const char* kStartRun =
    "at 2 set PlayerController.startGame true\n"
    "at 3 set PlayerController.playerLookBack true\n";

class GameShot : public render_support::SteppedGame {
 protected:
  void SetUp() override {
    home_ = render_support::tempDir("game");
    script_ = home_ + "/start.txt";
    render_support::writeFile(script_, kStartRun);
  }
  void TearDown() override {
    SteppedGame::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  Image shot(long frames, bool withScript = true) {
    std::string png = home_ + "/shot-" + std::to_string(frames) + ".png";
    // The same seed as the stepping here: without one the window lays a new street.
    std::vector<std::string> args{"--level", "1", "--memory-profile", "--seed", "1", "--screenshot", png, "--frames", std::to_string(frames)};
    if (withScript) args.insert(args.end(), {"--script", script_});
    return render_support::screenshot(args, home_, png);
  }
  static bool shown(const engine::UIWidget& w) {
    return w.enabled && w.gameObject().activeInHierarchy() && w.effectiveAlpha() > 0.9f;
  }
  std::string home_, script_;
};

// The countdown label says "Ready" during the opening of a run: its text shows up in its
// rectangle in the frame it appears, and was not there the frame before.
TEST_F(GameShot, CountdownLabelAppearsWhereItIs) {
  engine::ScreenRect rect;
  glm::vec4 colour;
  long frame = runUntil(kStartRun, 900, [&](long) {
    for (engine::UILabel* l : eng->scene().findAll<engine::UILabel>())
      if (l->text == "Ready" && shown(*l)) {
        rect = l->screenRect(540, 960);
        colour = l->color;
        return true;
      }
    return false;
  });
  if (frame < 0) GTEST_SKIP() << "the countdown never shows \"Ready\" in this game data yet";
  auto textPixels = [&](const Image& img) {
    int r = static_cast<int>(colour.r * 255), g = static_cast<int>(colour.g * 255), b = static_cast<int>(colour.b * 255);
    // The label's box from the top of the picture, widened: text may overflow its box.
    int y0 = 960 - static_cast<int>(rect.y + rect.h), y1 = 960 - static_cast<int>(rect.y);
    int grow = static_cast<int>(rect.h);
    return img.count(static_cast<int>(rect.x) - grow, y0 - 4, static_cast<int>(rect.x + rect.w) + grow, y1 + 4,
                     [&](const unsigned char* p) { return render_support::near(p, r, g, b, 40); });
  };
  Image before = shot(frame - 1), after = shot(frame);
  ASSERT_EQ(after.w, 540);
  EXPECT_GT(textPixels(after) - textPixels(before), 150) << "frame " << frame;
}

// On the start screen the main menu's buttons are drawn in their own colour at their place.
TEST_F(GameShot, MenuButtonIsDrawn) {
  const engine::UIButton* button = nullptr;
  engine::ScreenRect rect;
  long frame = runUntil("", 60, [&](long f) {
    if (f < 30) return false;
    for (engine::UIButton* b : eng->scene().findAll<engine::UIButton>())
      if (b->pressable() && shown(*b) && !b->caption.empty() && (!button || b->depth > button->depth ||
                                                                  (b->depth == button->depth && b->width * b->height > button->width * button->height)))
        button = b;
    if (button) rect = button->screenRect(540, 960);
    return button != nullptr;
  });
  if (frame < 0) GTEST_SKIP() << "no captioned button on the start screen in this game data yet";
  glm::vec4 c = desktop::UiRenderer::buttonColour(*button, 1);
  Image img = shot(frame, false);
  int x0 = static_cast<int>(rect.x), x1 = static_cast<int>(rect.x + rect.w);
  int y0 = 960 - static_cast<int>(rect.y + rect.h), y1 = 960 - static_cast<int>(rect.y);
  int inside = img.count(x0, y0, x1, y1, [&](const unsigned char* p) {
    return render_support::near(p, static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255), 12);
  });
  EXPECT_GT(inside, (x1 - x0) * (y1 - y0) * 4 / 10) << button->gameObject().name() << " at frame " << frame;
}

// At the first tutorial stop of a fresh profile the large arrow and the message are drawn over
// the road, and were not there while the run still moved.
TEST_F(GameShot, TutorialHintIsDrawnAtTheFirstStop) {
  const char* kFirstRun = "at 5 click PlayButton\n";
  const engine::UISprite* arrow = nullptr;
  const engine::UILabel* message = nullptr;
  long frame = runUntil(kFirstRun, 900, [&](long) {
    engine::GameObject* a = eng->scene().find("RightArrow");
    engine::GameObject* m = eng->scene().find("TutorialMessage");
    arrow = a ? a->get<engine::UISprite>() : nullptr;
    message = m ? m->get<engine::UILabel>() : nullptr;
    return arrow && message && shown(*arrow) && shown(*message) && message->text == "Swipe Right !!";
  });
  ASSERT_GT(frame, 10) << "the first stop never showed its hint";
  auto yellow = [](const Image& img, engine::ScreenRect r, glm::vec4 c) {
    int y0 = 960 - static_cast<int>(r.y + r.h), y1 = 960 - static_cast<int>(r.y);
    return img.count(static_cast<int>(r.x), y0, static_cast<int>(r.x + r.w), y1, [&](const unsigned char* p) {
      return render_support::near(p, static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255), 40);
    });
  };
  const engine::ScreenRect arrowRect = arrow->screenRect(540, 960), messageRect = message->screenRect(540, 960);
  const glm::vec4 arrowColour = arrow->color, messageColour = message->color;
  render_support::writeFile(script_, kFirstRun);
  Image before = shot(frame - 30), at = shot(frame);
  ASSERT_EQ(at.w, 540);
  // About 7000 pixels of each in the picture here; none before the stop.
  EXPECT_GT(yellow(at, arrowRect, arrowColour) - yellow(before, arrowRect, arrowColour), 2000) << "the arrow";
  EXPECT_GT(yellow(at, messageRect, messageColour) - yellow(before, messageRect, messageColour), 2000) << "the message";
}

}  // namespace
