/*
 * Handles the answer to the exit question. OK quits the engine, while cancel or the back key swaps
 * the exit page for the main menu and then asks for an interstitial ad.
 */
#include "screens/ExitScreenManager.h"

#include "engine/Engine.h"
#include "engine/Registry.h"
#include "screens/UIManagerScript.h"
#include "services/Admob_Manager.h"

namespace velmora {

VELMORA_COMPONENT(ExitScreenManager);
VELMORA_STATIC(ExitScreenManager, exitScreenManager);
VELMORA_OP(ExitScreenManager, exitScreenManager, cancelButtonClicked);
VELMORA_OP(ExitScreenManager, exitScreenManager, okButtonClicked);

void ExitScreenManager::awake() { exitScreenManager = this; }

void ExitScreenManager::onDestroy() {
  if (exitScreenManager == this) exitScreenManager = nullptr;
}

void ExitScreenManager::update() {
  if (UIManagerScript::backKeyReleased()) cancelButtonClicked();
}

void ExitScreenManager::cancelButtonClicked() {
  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) {
    UIManagerScript::twinPositionToOutOFScreen(ui->exitScreenTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(ui->mainMaenuTemplate);
  }
  // This stands outside the page check, so the ad is requested even without a UI manager; without
  // an ad manager the step is skipped.
  if (Admob_Manager* ads = Admob_Manager::SharedInstance()) ads->Show_InterstitialAds("exitgame");
}

void ExitScreenManager::okButtonClicked() { engine::Engine::Quit(); }

}  // namespace velmora
