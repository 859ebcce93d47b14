#include "profile/StoreManager.h"

#include "engine/GameObject.h"
#include "engine/Registry.h"
#include "screens/UIManagerScript.h"

namespace velmora {

using UI = UIManagerScript;

VELMORA_COMPONENT(StoreManager);
VELMORA_STATIC(StoreManager, storeManager);
VELMORA_LIVE(StoreManager, storeManager, previousPage);
VELMORA_OP(StoreManager, storeManager, callEveryFirstTime);
VELMORA_OP(StoreManager, storeManager, upgradesButtonClicked);
VELMORA_OP(StoreManager, storeManager, purchaseButtonClicked);
VELMORA_OP(StoreManager, storeManager, cancelButtonClicked);

namespace {

// Off the store, on the page with that id (when the game has it).
void leaveFor(int page) {
  UI* ui = UI::uiManagerScript;
  if (!ui) return;
  engine::GameObject* target = ui->pageObject(page);
  if (!target) return;
  UI::twinPositionToOutOFScreen(ui->storeScreenTemplate);
  UI::twinPositionToCenterOFScreen(target);
}

}  // namespace

void StoreManager::awake() { storeManager = this; }

void StoreManager::onDestroy() {
  if (storeManager == this) storeManager = nullptr;
}

void StoreManager::start() {
  storeManager = this;
  callEveryFirstTime();
}

void StoreManager::callEveryFirstTime() {
  // Coming back from the upgrades or purchase page keeps the way back as it was.
  if (UI::previousPage == UI::PAGE_MAIN_MENU || UI::previousPage == UI::PAGE_RESULT) previousPage = UI::previousPage;
}

void StoreManager::update() {
  if (UI::backKeyReleased()) cancelButtonClicked();
}

void StoreManager::upgradesButtonClicked() { leaveFor(UI::PAGE_UP_GRADE); }

void StoreManager::purchaseButtonClicked() { leaveFor(UI::PAGE_PURCHASE); }

void StoreManager::cancelButtonClicked() {
  if (previousPage == UI::PAGE_RESULT || previousPage == UI::PAGE_MAIN_MENU) leaveFor(previousPage);
}

}  // namespace velmora
