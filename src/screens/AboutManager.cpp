/*
 * Shows the scrollable about text and leads back to the main menu. The text is put back at its
 * start by start() and by callEveryFirstTime(), and the two scroll methods move it by scrollStep
 * in opposite directions. The back key and the cancel button share one path, which swaps the about
 * page for the main menu.
 */
#include "screens/AboutManager.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "screens/UIManagerScript.h"

namespace velmora {

VELMORA_COMPONENT(AboutManager);
VELMORA_STATIC(AboutManager, aboutManager);
VELMORA_OP(AboutManager, aboutManager, callEveryFirstTime);
VELMORA_OP(AboutManager, aboutManager, cancelButtonClicked);
VELMORA_OP(AboutManager, aboutManager, scrollTextUp);
VELMORA_OP(AboutManager, aboutManager, scrollTextDown);

void AboutManager::configure(const engine::ComponentConfig& cfg) {
  engine::GameObject* o = cfg.object("panelObject");
  panelObject = o ? o->get<engine::UIScrollPanel>() : nullptr;
  // An object without a UIScrollPanel is reported and leaves panelObject null, and the scroll
  // methods then do nothing.
  if (o && !panelObject) cfg.error("panelObject", "object \"" + o->name() + "\" has no UIScrollPanel");
  scrollStep = static_cast<float>(cfg.num("scrollStep", scrollStep));
}

void AboutManager::awake() { aboutManager = this; }

void AboutManager::onDestroy() {
  // Cleared only while it still points here, so a newer instance keeps its registration.
  if (aboutManager == this) aboutManager = nullptr;
}

void AboutManager::start() {
  aboutManager = this;
  if (panelObject) panelObject->scroll = 0;
}

void AboutManager::callEveryFirstTime() {
  if (panelObject) panelObject->scroll = 0;
}

void AboutManager::update() {
  if (UIManagerScript::backKeyReleased()) cancelButtonClicked();
}

void AboutManager::cancelButtonClicked() {
  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) {
    UIManagerScript::twinPositionToOutOFScreen(ui->aboutTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(ui->mainMaenuTemplate);
  }
}

void AboutManager::scrollTextUp() {
  if (panelObject) panelObject->scrollBy(-scrollStep);
}

void AboutManager::scrollTextDown() {
  if (panelObject) panelObject->scrollBy(scrollStep);
}

}  // namespace velmora
