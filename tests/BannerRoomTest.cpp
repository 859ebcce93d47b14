// The ads' banner at the bottom edge never lies over a button of the level: once a banner has
// come up, every page is laid out above its strip, at any window shape, and the focus keys
// reach every button a click could press.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/Scene.h"
#include "engine/UIFocus.h"
#include "screens/UIManagerScript.h"
#include "support/GameFixture.h"

using Pages = velmora::UIManagerScript;

namespace {

bool overlaps(const engine::ScreenRect& a, const engine::ScreenRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

class BannerRoomTest : public testing_support::GameFixture {
 protected:
  engine::Scene layer;
  engine::UIButton* banner = nullptr;

  // A bar like the house ads' banner: 320 x 50 reference pixels, 30 above the bottom edge.
  void showBanner() {
    engine::GameObject& o = layer.create("AdBanner");
    o.setLocalPosition(engine::Vec3(0, 30, 0));
    banner = static_cast<engine::UIButton*>(&layer.add(o, std::make_unique<engine::UIButton>(), "UIButton"));
    banner->anchor = engine::Anchor::Bottom;
    banner->width = 320;
    banner->height = 50;
    banner->depth = 9000;
    layer.setUpNew();
    engine::Overlay::scene = &layer;
  }
  void TearDown() override {
    engine::Overlay::scene = nullptr;
    GameFixture::TearDown();
  }
};

TEST_F(BannerRoomTest, NoButtonOfAnyPageLiesUnderTheBannerAtAnyWindowShape) {
  boot();
  step(5);
  showBanner();
  step();
  ASSERT_GT(engine::Overlay::bottomStrip, 0);
  // Every page on screen at once, the promotion page moved in as it is when it shows.
  for (const char* page : {"mainMaenuTemplate", "guiButtonsTemplate", "hudTemplate", "pauseTemplate", "aboutTemplate",
                           "resultScreenTemplate", "exitScreenTemplate", "meScreenTemplate", "storeScreenTemplate",
                           "upgradsScreenTemplate", "purchaseScreenTemplate", "saveMeScreenTemplate",
                           "leaderboardTemplate", "missionScreenTemplate", "dailyTemplate", "recoPage"}) {
    engine::GameObject* o = obj(page);
    ASSERT_TRUE(o) << page;
    o->setActive(true);
    if (std::string(page) == "recoPage") o->setPosition(engine::Vec3(0, 0, 0));
  }
  int checked = 0;
  for (const auto& [w, h] : {std::pair{540.f, 960.f}, {1280.f, 720.f}, {720.f, 1280.f}, {800.f, 600.f},
                             {600.f, 1400.f}, {1920.f, 400.f}, {333.f, 777.f}}) {
    const engine::ScreenRect bar = banner->screenRect(w, h);
    for (const engine::UIButton* b : eng->scene().findAll<engine::UIButton>()) {
      const engine::ScreenRect r = b->screenRect(w, h);
      if (r.w <= 0 || r.h <= 0) continue;
      ++checked;
      EXPECT_FALSE(overlaps(r, bar)) << b->gameObject().name() << " at " << w << "x" << h << ": button y " << r.y
                                     << ", banner top " << bar.y + bar.h;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST_F(BannerRoomTest, TheFocusReachesTheMenuButtonsThatLayUnderTheBanner) {
  boot();
  step(5);
  showBanner();
  step();
  ASSERT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  for (const auto& [w, h] : {std::pair{540.f, 960.f}, {1280.f, 720.f}}) {
    engine::Input::setScreen(w, h, 0);
    const auto c = engine::UIFocus::candidates(eng->scene());
    for (const char* name : {"StoreButton", "CharacterButton", "MissionsButton", "PlayButton"}) {
      const auto* b = obj(name)->get<engine::UIButton>();
      EXPECT_NE(std::find(c.begin(), c.end(), b), c.end()) << name << " at " << w << "x" << h;
      // A click at its centre presses it, not the banner.
      const engine::ScreenRect r = b->screenRect(w, h);
      EXPECT_EQ(engine::UI::hitTest(eng->scene(), {r.x + r.w / 2, r.y + r.h / 2}, w, h), b) << name;
    }
  }
}

TEST_F(BannerRoomTest, WithoutABannerThePagesKeepTheWholeScreen) {
  boot();
  step(5);
  EXPECT_EQ(engine::Overlay::bottomStrip, 0);
  const engine::ScreenRect r = obj("StoreButton")->get<engine::UIButton>()->screenRect(540, 960);
  EXPECT_FLOAT_EQ(r.y, 44 - 74 / 2.0f);
}

}  // namespace
