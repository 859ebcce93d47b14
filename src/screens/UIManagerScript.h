#pragma once
// The page manager: the one place that switches the game's full-screen pages on and off,
// remembers the current and the previous page, and runs the refresh of the screen whose page
// has just come on screen. Screens change pages only through its operations. The
// cross-promotion page is the exception: it stays on and is moved into and out of view.
#include <cstdint>
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace velmora {

class UIManagerScript : public engine::Component {
 public:
  // ---- Page ids -----------------------------------------------------------------------
  static constexpr int PAGE_NONE = -1;  // a run was started and its pages are not up yet
  static constexpr int PAGE_ABOUT = 0;
  static constexpr int PAGE_EXIT = 1;
  static constexpr int PAGE_GUI_BUTTONS = 2;
  static constexpr int PAGE_HUD = 3;
  static constexpr int PAGE_MAIN_MENU = 4;
  static constexpr int PAGE_ME = 5;
  static constexpr int PAGE_PAUSE_SCREEN = 6;
  static constexpr int PAGE_PURCHASE = 7;
  static constexpr int PAGE_RESULT = 8;
  static constexpr int PAGE_STORE = 9;
  static constexpr int PAGE_UP_GRADE = 10;
  static constexpr int PAGE_SAVE_ME = 11;
  static constexpr int PAGE_INGAME = 12;  // no page object; never current
  static constexpr int PAGE_RECO = 13;
  static constexpr int PAGE_MISSION = 14;
  static constexpr int PAGE_LEADERBOARD = 15;
  static constexpr int PAGE_DEBUG = 16;  // the ads developer panel, offered only by a setting
  static constexpr int PAGE_DAILY = 17;  // the street of the day, before its run

  // ---- Class-wide ---------------------------------------------------------------------
  static inline engine::Vec3 identityVec{0, 0, 0};     // where the promotion page is in view
  static inline engine::Vec3 outOfScreenVec{0, 0, 0};  // where it waits out of view
  static inline UIManagerScript* uiManagerScript = nullptr;
  static inline int currentPage = PAGE_MAIN_MENU;
  static inline int previousPage = PAGE_NONE;
  static inline std::map<std::string, int> pageTable;  // page object name -> page id

  // ---- Settings: the page objects -------------------------------------------------------
  // A page whose setting is left out is looked up by the setting's own name; a page that is
  // not in the game stays null, and every operation skips it.
  engine::GameObject* guiButtonsTemplate = nullptr;
  engine::GameObject* hudTemplate = nullptr;
  engine::GameObject* mainMaenuTemplate = nullptr;
  engine::GameObject* pauseTemplate = nullptr;
  engine::GameObject* aboutTemplate = nullptr;
  engine::GameObject* resultScreenTemplate = nullptr;
  engine::GameObject* exitScreenTemplate = nullptr;
  engine::GameObject* recoPage = nullptr;
  engine::GameObject* meScreenTemplate = nullptr;
  engine::GameObject* storeScreenTemplate = nullptr;
  engine::GameObject* upgradsScreenTemplate = nullptr;
  engine::GameObject* purchaseScreenTemplate = nullptr;
  engine::GameObject* saveMeScreenTemplate = nullptr;
  engine::GameObject* missionScreenTemplate = nullptr;
  engine::GameObject* leaderboardTemplate = nullptr;
  engine::GameObject* debugPage = nullptr;
  engine::GameObject* dailyTemplate = nullptr;
  engine::GameObject* highScoreBoard = nullptr;  // the main menu's best-score board

  // ---- Component ----------------------------------------------------------------------
  void awake() override;
  void start() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;
  // After every screen: each screen registers (and sets itself up) before the pages go off.
  int setupOrder() const override { return 1000; }

  // ---- Operations ---------------------------------------------------------------------
  static void twinPositionToCenterOFScreen(engine::GameObject* go);
  static void twinPositionToOutOFScreen(engine::GameObject* go);
  void setGuiScreen();
  static void twinRecoEngineToCenterOfScreen(engine::GameObject* go);
  static void twinRecoEngineToOutOFScreen(engine::GameObject* go);
  static void switchAdvertiseByNeworkValue(int adNetwokValue);

  // The profile's ad-network seeding step: fills the first of the six ad-network keys that
  // reads 0 with its seed, and nothing else.
  static void seedAdNetworkValues();
  // True when the back key was released in this frame and no page has acted on it yet: one
  // release is one page action, even when the page it opens is stepped later in the frame.
  static bool backKeyReleased();
  static inline uint64_t backKeyFrame = ~0ull;  // the frame whose back key a page acted on

  // A page of buttons is up and no run is under way: menus take the navigation keys.
  static bool menuPageUp();

  // A page opened over the one that is up, and left back to it: `openOver` gives the page it
  // came from (PAGE_NONE when it could not open), `leaveTo` goes back there (the main menu
  // when that page is not in the game).
  static int openOver(int page);
  static void leaveTo(int page, int returnPage);

  // The page object with that id, or null (no such page in the game).
  engine::GameObject* pageObject(int id) const;

 private:
  static void refreshScreen(int page);
};

}  // namespace velmora
