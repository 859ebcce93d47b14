/*
 * Switches the game's pages and tracks which one is up. configure() fills the page fields through
 * kPages, start() builds pageTable from object names to ids, and twinPositionToCenterOFScreen()
 * looks a page up there, records it, activates it and refreshes its manager; until start() has
 * run, it finds nothing to show. Hiding only deactivates an object and leaves currentPage alone,
 * so callers hide the old page and then bring in the next. The page state is static and shared
 * with the other screens.
 */
#include "screens/UIManagerScript.h"

#include <set>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/UIFocus.h"
#include "missions/MissionsManager.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "profile/MeManager.h"
#include "profile/PurchaseScreenManager.h"
#include "profile/ResultScreenManager.h"
#include "profile/SaveMeScreenManager.h"
#include "profile/StoreManager.h"
#include "profile/UpgradeManager.h"
#include "runner/PlayerController.h"
#include "screens/AboutManager.h"
#include "screens/DailyPageManager.h"
#include "screens/GuiButtonManager.h"
#include "screens/HudManager.h"
#include "screens/MainMenuButtonsManager.h"
#include "services/LeaderboardManager.h"
#include "services/DeleteThis.h"
#include "services/RecommendationEngine.h"
#include "services/javafunctioncall.h"

namespace velmora {

using engine::GameObject;
using engine::setActive;

VELMORA_COMPONENT(UIManagerScript);
VELMORA_STATIC(UIManagerScript, identityVec);
VELMORA_STATIC(UIManagerScript, outOfScreenVec);
VELMORA_STATIC(UIManagerScript, uiManagerScript);
VELMORA_STATIC(UIManagerScript, currentPage);
VELMORA_STATIC(UIManagerScript, previousPage);
VELMORA_STATIC(UIManagerScript, pageTable);
static const bool kBackKeyFrameReset = engine::Registry::registerReset(&UIManagerScript::backKeyFrame);
VELMORA_OP(UIManagerScript, uiManagerScript, setGuiScreen);

namespace {

// The page settings in the order of the page table, with their ids.
struct PageSlot {
  const char* key;
  GameObject* UIManagerScript::*field;
  int id;
};
// A new page needs a row here to be configured, checked for its name, entered in pageTable and
// found by pageObject(). Its refresh needs a case in refreshScreen() as well.
constexpr PageSlot kPages[] = {
    {"aboutTemplate", &UIManagerScript::aboutTemplate, UIManagerScript::PAGE_ABOUT},
    {"exitScreenTemplate", &UIManagerScript::exitScreenTemplate, UIManagerScript::PAGE_EXIT},
    {"guiButtonsTemplate", &UIManagerScript::guiButtonsTemplate, UIManagerScript::PAGE_GUI_BUTTONS},
    {"hudTemplate", &UIManagerScript::hudTemplate, UIManagerScript::PAGE_HUD},
    {"mainMaenuTemplate", &UIManagerScript::mainMaenuTemplate, UIManagerScript::PAGE_MAIN_MENU},
    {"meScreenTemplate", &UIManagerScript::meScreenTemplate, UIManagerScript::PAGE_ME},
    {"pauseTemplate", &UIManagerScript::pauseTemplate, UIManagerScript::PAGE_PAUSE_SCREEN},
    {"purchaseScreenTemplate", &UIManagerScript::purchaseScreenTemplate, UIManagerScript::PAGE_PURCHASE},
    {"resultScreenTemplate", &UIManagerScript::resultScreenTemplate, UIManagerScript::PAGE_RESULT},
    {"storeScreenTemplate", &UIManagerScript::storeScreenTemplate, UIManagerScript::PAGE_STORE},
    {"upgradsScreenTemplate", &UIManagerScript::upgradsScreenTemplate, UIManagerScript::PAGE_UP_GRADE},
    {"saveMeScreenTemplate", &UIManagerScript::saveMeScreenTemplate, UIManagerScript::PAGE_SAVE_ME},
    {"recoPage", &UIManagerScript::recoPage, UIManagerScript::PAGE_RECO},
    {"missionScreenTemplate", &UIManagerScript::missionScreenTemplate, UIManagerScript::PAGE_MISSION},
    {"leaderboardTemplate", &UIManagerScript::leaderboardTemplate, UIManagerScript::PAGE_LEADERBOARD},
    {"debugPage", &UIManagerScript::debugPage, UIManagerScript::PAGE_DEBUG},
    {"dailyTemplate", &UIManagerScript::dailyTemplate, UIManagerScript::PAGE_DAILY},
};

}  // namespace

void UIManagerScript::configure(const engine::ComponentConfig& cfg) {
  auto pick = [&cfg](const char* key) {
    GameObject* o = cfg.object(key, true);
    // The search by name is only for a key left out of the settings; a key that is given but
    // yields no object stays null.
    if (!o && !cfg.has(key)) o = cfg.owner().scene().find(key);
    return o;
  };
  for (const PageSlot& p : kPages) this->*p.field = pick(p.key);
  highScoreBoard = pick("highScoreBoard");

  // Pages are told apart by their object names.
  std::set<std::string> names;
  // pageTable is keyed by name and emplace() keeps the first entry, so a second page of the same
  // name would open under the first one's id.
  for (const PageSlot& p : kPages)
    if (GameObject* o = this->*p.field; o && !names.insert(o->name()).second)
      cfg.error(p.key, "page object \"" + o->name() + "\" is named like another page; page names must differ");
}

void UIManagerScript::awake() {
  uiManagerScript = this;
  engine::UIFocus::menusActive = [] { return menuPageUp(); };
}

void UIManagerScript::onDestroy() {
  if (uiManagerScript == this) {
    uiManagerScript = nullptr;
    engine::UIFocus::menusActive = nullptr;
  }
}

// Any id not excluded here counts as a menu, so a new page shown during a run must be added to the
// test.
bool UIManagerScript::menuPageUp() {
  // During a run (and the moment it starts) the keys steer the runner.
  return currentPage != PAGE_NONE && currentPage != PAGE_HUD && currentPage != PAGE_GUI_BUTTONS &&
         currentPage != PAGE_INGAME;
}

void UIManagerScript::start() {
  previousPage = PAGE_NONE;
  currentPage = PAGE_MAIN_MENU;

  // The table is static and emplace() does not overwrite, so entries from an earlier start would
  // otherwise survive.
  pageTable.clear();
  for (const PageSlot& p : kPages)
    if (GameObject* o = this->*p.field) pageTable.emplace(o->name(), p.id);

  uiManagerScript = this;
  identityVec = gameObject().position();
  // Two screen sizes away on both axes: a 1080 by 1920 screen gives (2160, 3840, 0). The size is
  // read once, here.
  outOfScreenVec = engine::Vec3(2.0 * engine::Input::screenWidth(), 2.0 * engine::Input::screenHeight(), 0);

  // The main menu is left out of this list because it is the page that is up at the start.
  for (GameObject* page : {guiButtonsTemplate, hudTemplate, pauseTemplate, aboutTemplate, resultScreenTemplate,
                           exitScreenTemplate, meScreenTemplate, storeScreenTemplate, upgradsScreenTemplate,
                           purchaseScreenTemplate, saveMeScreenTemplate, leaderboardTemplate, debugPage, dailyTemplate})
    twinPositionToOutOFScreen(page);

  // Parked by position instead of being deactivated, since twinRecoEngineToCenterOfScreen() only
  // moves it back and does not activate it.
  if (recoPage) recoPage->setPosition(outOfScreenVec);

  seedAdNetworkValues();
}

// Null means either an id without a row, such as PAGE_NONE, or a page that has no object.
GameObject* UIManagerScript::pageObject(int id) const {
  for (const PageSlot& p : kPages)
    if (p.id == id) return this->*p.field;
  return nullptr;
}

void UIManagerScript::twinPositionToCenterOFScreen(GameObject* go) {
  if (!go) return;  // a page that is not in the game
  auto it = pageTable.find(go->name());
  if (it == pageTable.end()) return;  // only pages are brought on screen
  previousPage = currentPage;
  currentPage = it->second;
  engine::Log::line("page = ", currentPage, " name:", go->name());
  // Activated before the refresh, because a refresh may hide the page again, as the main menu's
  // does after a restart.
  go->setActive(true);
  refreshScreen(currentPage);

  if (currentPage == PAGE_GUI_BUTTONS || currentPage == PAGE_HUD) engine::Log::line("Page Ingame");

  if (currentPage == PAGE_MAIN_MENU) {
    javafunctioncall::Display_UnLoadBannerAd();
    if (!PlayerController::wasRestarted && uiManagerScript) twinRecoEngineToCenterOfScreen(uiManagerScript->recoPage);
  }
}

void UIManagerScript::refreshScreen(int page) {
  switch (page) {
    case PAGE_ABOUT:
      if (AboutManager::aboutManager) AboutManager::aboutManager->callEveryFirstTime();
      break;
    case PAGE_GUI_BUTTONS:
      if (GuiButtonManager::guiButtonManager) GuiButtonManager::guiButtonManager->callEveryFirstTime();
      break;
    case PAGE_HUD:
      if (HudManager::hudManager) HudManager::hudManager->callEveryFirstTime();
      break;
    case PAGE_MAIN_MENU:
      if (MainMenuButtonsManager::mainMennuButtonMangerObject)
        MainMenuButtonsManager::mainMennuButtonMangerObject->callEveryFirstTime();
      break;
    case PAGE_ME:
      if (MeManager::meManager) MeManager::meManager->callEveryFirstTime();
      break;
    case PAGE_PURCHASE:
      if (PurchaseScreenManager::purchaseManager) PurchaseScreenManager::purchaseManager->callEveryFirstTime();
      break;
    case PAGE_RESULT:
      if (ResultScreenManager::resultScreenManager) ResultScreenManager::resultScreenManager->callEveryFirstTime();
      break;
    case PAGE_STORE:
      if (StoreManager::storeManager) StoreManager::storeManager->callEveryFirstTime();
      break;
    case PAGE_UP_GRADE:
      if (UpgradeManager::upgradeManager) UpgradeManager::upgradeManager->callEveryFirstTime();
      break;
    case PAGE_SAVE_ME:
      if (SaveMeScreenManager::saveMeScreenManager) SaveMeScreenManager::saveMeScreenManager->callEveryFirstTime();
      break;
    case PAGE_RECO:
      if (RecommendationEngine::recoEngine) RecommendationEngine::recoEngine->callEveryFirstTime();
      break;
    case PAGE_MISSION:
      if (MissionsManager::missionManager) MissionsManager::missionManager->callEveryFirstTime();
      break;
    case PAGE_LEADERBOARD:
      if (LeaderboardManager::leaderboardManager) LeaderboardManager::leaderboardManager->callEveryFirstTime();
      break;
    case PAGE_DEBUG:
      if (DeleteThis::deleteThis) DeleteThis::deleteThis->callEveryFirstTime();
      break;
    case PAGE_DAILY:
      if (DailyPageManager::dailyPage) DailyPageManager::dailyPage->callEveryFirstTime();
      break;
    default:  // exit and pause have no refresh
      break;
  }
}

void UIManagerScript::twinPositionToOutOFScreen(GameObject* go) { setActive(go, false); }

// Replaces the current page and returns its id, for the caller to pass to leaveTo() later. Opened
// from the pause page, the store returns PAGE_PAUSE_SCREEN. PAGE_NONE means nothing was changed.
// The id is saved before the switch, which overwrites currentPage.
int UIManagerScript::openOver(int page) {
  if (!uiManagerScript) return PAGE_NONE;
  GameObject* from = uiManagerScript->pageObject(currentPage);
  GameObject* self = uiManagerScript->pageObject(page);
  if (!from || !self || from == self) return PAGE_NONE;
  const int came = currentPage;
  twinPositionToOutOFScreen(from);
  twinPositionToCenterOFScreen(self);
  return came;
}

// Does nothing unless the given page is still current, so a repeated call cannot switch pages
// twice. A return id with no object, PAGE_NONE included, leads to the main menu.
void UIManagerScript::leaveTo(int page, int returnPage) {
  if (!uiManagerScript || currentPage != page) return;
  GameObject* back = uiManagerScript->pageObject(returnPage);
  if (!back) back = uiManagerScript->mainMaenuTemplate;
  twinPositionToOutOFScreen(uiManagerScript->pageObject(page));
  twinPositionToCenterOFScreen(back);
}

// Bringing a page in hides no other, so both stay up. With both present, currentPage ends as
// PAGE_HUD and previousPage as PAGE_GUI_BUTTONS.
void UIManagerScript::setGuiScreen() {
  twinPositionToCenterOFScreen(guiButtonsTemplate);
  twinPositionToCenterOFScreen(hudTemplate);
}

// Shows the recommendation page only on the way from the results to the main menu, when it is
// ready and viewByUser is not yet set. currentPage stays PAGE_MAIN_MENU, which
// twinRecoEngineToOutOFScreen() checks for.
void UIManagerScript::twinRecoEngineToCenterOfScreen(GameObject* go) {
  RecommendationEngine* reco = RecommendationEngine::recoEngine;
  if (currentPage != PAGE_MAIN_MENU || previousPage != PAGE_RESULT || !reco || reco->viewByUser || !reco->readyToView)
    return;
  if (!go || !uiManagerScript) return;
  setActive(uiManagerScript->highScoreBoard, false);
  reco->viewByUser = true;
  setActive(uiManagerScript->mainMaenuTemplate, false);
  go->setPosition(identityVec);
}

void UIManagerScript::twinRecoEngineToOutOFScreen(GameObject* go) {
  if (currentPage != PAGE_MAIN_MENU || !uiManagerScript) return;
  setActive(uiManagerScript->highScoreBoard, true);
  if (go) go->setPosition(outOfScreenVec);
  // The menu is already the current page, so this sets previousPage to PAGE_MAIN_MENU too, and the
  // recommendation page does not open again at once.
  twinPositionToCenterOFScreen(uiManagerScript->mainMaenuTemplate);
}

void UIManagerScript::switchAdvertiseByNeworkValue(int adNetwokValue) {
  platform::Reachability* net = platform::Services::network;
  if (!net || !net->reachable()) return;
  using J = javafunctioncall;
  static constexpr int kClassOf[8] = {J::AD_CLASS_BANNER,    J::AD_CLASS_FULSCREEN, J::AD_CLASS_FULSCREEN,
                                      J::AD_CLASS_FULSCREEN, J::AD_CLASS_OTHERS,    J::AD_CLASS_BANNER,
                                      J::AD_CLASS_FULSCREEN, J::AD_CLASS_OTHERS};
  // Guards the index into the eight entries of kClassOf: 3 gives AD_CLASS_FULSCREEN and 5 gives
  // AD_CLASS_BANNER, while a value outside 0 to 7 loads nothing.
  if (adNetwokValue < 0 || adNetwokValue > 7) return;
  J::LoadAdAcordingToNetworkValue(kClassOf[adNetwokValue], adNetwokValue);
}

// A stored 0 counts as unset, and each call fills at most one such key, in table order. With all
// six at 0, the first call writes 7 for AD_VALUE_PAUSE_MAIN_MENU and the next writes 8 for
// AD_VALUE_LIFE_LOST.
void UIManagerScript::seedAdNetworkValues() {
  static const std::pair<std::string, int> kSeeds[] = {
      {"AD_VALUE_PAUSE_MAIN_MENU", 7}, {"AD_VALUE_LIFE_LOST", 8},  {"AD_VALUE_IN_GAME", 3},
      {"AD_VALUE_STORE_MENU", 10},     {"AD_VALUE_OTHER_MENU", 10}, {"AD_VALUE_FLURRY_FULLSCREEN", 9},
  };
  for (const auto& [key, seed] : kSeeds)
    if (platform::Profile::GetInt(key) == 0) {
      platform::Profile::SetInt(key, seed);
      return;
    }
}

// Gives a release of the back key to the first caller in a frame and false to later ones.
// Otherwise a page opened by the key could see the same release and act on it too.
bool UIManagerScript::backKeyReleased() {
  if (!engine::Input::backKeyUp()) return false;
  if (backKeyFrame == engine::Time::frameCount()) return false;
  backKeyFrame = engine::Time::frameCount();
  return true;
}

}  // namespace velmora
