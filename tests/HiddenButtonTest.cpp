// On the real game level: the sound button, drawn over the pages' shades, looks live and is in
// reach of a tap, of the focus keys and of a scripted click on every page it shows on (it used
// to be dimmed under the see-through pages and still work, and hidden under the results page).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/UIFocus.h"
#include "presentation/SoundManager.h"
#include "support/RunFixture.h"

using velmora::SoundManager;

namespace {

class HiddenButtonTest : public testing_support::RunFixture {
 protected:
  engine::UIButton& soundOn() { return *obj("SoundOnIcon")->get<engine::UIButton>(); }
  // A tap where the sound button shows, as the window delivers one: the topmost button there is
  // pressed. Whether it switched the sound; the sound is put back on either way.
  bool tapSwitchesSound(float w, float h) {
    engine::Input::setScreen(w, h, 0);
    const engine::ScreenRect r = soundOn().screenRect(w, h);
    engine::UIButton* b = engine::UI::hitTest(eng->scene(), {r.x + r.w / 2, r.y + r.h / 2}, w, h);
    if (b) b->press();
    const bool switched = !SoundManager::soundManager->state;
    if (switched) SoundManager::soundManager->soundOffClicked();
    engine::Input::setScreen(540, 960, 0);
    return switched;
  }
  bool focusable() {
    const auto c = engine::UIFocus::candidates(eng->scene());
    return std::find(c.begin(), c.end(), &soundOn()) != c.end();
  }
  // Every way the player or a script has of pressing it, on the page that is up now.
  void expectReach(bool reachable) {
    ASSERT_TRUE(SoundManager::soundManager->state);
    for (const auto& [w, h] : {std::pair{540.f, 960.f}, {720.f, 1280.f}, {1280.f, 720.f}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)));
      EXPECT_EQ(tapSwitchesSound(w, h), reachable);
    }
    EXPECT_EQ(focusable(), reachable);
    std::string why;
    EXPECT_EQ(engine::UI::clickByName(eng->scene(), "SoundOnIcon", why), reachable) << why;
    if (!reachable) {
      EXPECT_NE(why.find("hidden under a page"), std::string::npos) << why;
    }
    EXPECT_EQ(SoundManager::soundManager->state, !reachable);
    if (!SoundManager::soundManager->state) SoundManager::soundManager->soundOffClicked();
  }
};

TEST_F(HiddenButtonTest, TheSoundButtonIsInReachWhereverItShows) {
  step(30);
  {
    SCOPED_TRACE("main menu");
    expectReach(true);
  }
  runIntoSaveMe(0);
  {
    SCOPED_TRACE("save-me page: the run shows through its shade");
    expectReach(true);
  }
  ASSERT_TRUE(click("SaveMeSkipButton"));
  step(30);
  ASSERT_EQ(UI::currentPage, UI::PAGE_RESULT);
  {
    SCOPED_TRACE("results page");
    expectReach(true);
    // The page's own buttons stay in reach.
    const engine::ScreenRect r = obj("ResultMenuButton")->get<engine::UIButton>()->screenRect(540, 960);
    EXPECT_EQ(engine::UI::hitTest(eng->scene(), {r.x + r.w / 2, r.y + r.h / 2}, 540, 960),
              obj("ResultMenuButton")->get<engine::UIButton>());
  }
  ASSERT_TRUE(click("ResultMenuButton"));
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_MAIN_MENU; }, 120));
  step(30);
  {
    SCOPED_TRACE("back on the main menu");
    expectReach(true);
  }
}

}  // namespace
