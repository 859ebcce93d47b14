#include "screens/HudManager.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Profile.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"

namespace velmora {

using engine::setActive;

VELMORA_COMPONENT(HudManager);
VELMORA_STATIC(HudManager, hudManager);
VELMORA_STATIC(HudManager, multiplayerFlag);
VELMORA_STATIC(HudManager, multiplayerFlagx2);
VELMORA_LIVE(HudManager, hudManager, score_Distance_Label);
VELMORA_LIVE(HudManager, hudManager, score_Coins_Label);
VELMORA_OP(HudManager, hudManager, callEveryFirstTime);

void HudManager::configure(const engine::ComponentConfig& cfg) {
  score_Distance_Object = cfg.object("score_Distance_Object");
  score_Coins_Object = cfg.object("score_Coins_Object");
  Sprite_Tovan = cfg.object("Sprite_Tovan");
  Sprite_Lisel = cfg.object("Sprite_Lisel");
  TwoXPack = cfg.object("TwoXPack");
  FourXPack = cfg.object("FourXPack");
}

void HudManager::awake() { hudManager = this; }

void HudManager::onDestroy() {
  if (hudManager == this) hudManager = nullptr;
}

void HudManager::start() {
  hudManager = this;
  if (score_Distance_Object) score_Distance_Label = score_Distance_Object->getInChildren<engine::UILabel>();
  if (score_Coins_Object) score_Coins_Label = score_Coins_Object->getInChildren<engine::UILabel>();
  callEveryFirstTime();
}

void HudManager::callEveryFirstTime() {
  setActive(FourXPack, false);
  setActive(TwoXPack, false);
  const bool lisel = platform::Profile::GetInt("Me") != 0;
  setActive(Sprite_Tovan, !lisel);
  setActive(Sprite_Lisel, lisel);
}

void HudManager::update() {
  if (score_Distance_Label && shownDistance_ != GameScript::currentDistanceTravelled) {
    shownDistance_ = GameScript::currentDistanceTravelled;
    score_Distance_Label->text = std::to_string(shownDistance_) + " m";
  }
  if (score_Coins_Label && shownCoins_ != GameScript::currentCoinsCollected) {
    shownCoins_ = GameScript::currentCoinsCollected;
    score_Coins_Label->text = std::to_string(shownCoins_);
  }

  // Each marker follows a change of its power-up only.
  if (PlayerController::skatesActivated && !multiplayerFlag) {
    setActive(TwoXPack, true);
    multiplayerFlag = true;
  } else if (!PlayerController::skatesActivated && multiplayerFlag) {
    multiplayerFlag = false;
    setActive(TwoXPack, false);
  }
  if (PlayerController::bikeActivated && !multiplayerFlagx2) {
    setActive(FourXPack, true);
    multiplayerFlagx2 = true;
  } else if (!PlayerController::bikeActivated && multiplayerFlagx2) {
    multiplayerFlagx2 = false;
    setActive(FourXPack, false);
  }
}

}  // namespace velmora
