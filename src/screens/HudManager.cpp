/*
 * Draws the run's figures, the bar of the active power-up, the ghost's line and the two multiplier
 * markers. configure() stores the scene objects, start() finds the labels and sprites in them, and
 * update() then polls the statics of GameScript, PlayerController and Ghost every frame. Nothing
 * has to notify the HUD of a change: it compares each figure with the one last shown and rewrites
 * a label only when they differ.
 */
#include "screens/HudManager.h"

#include <algorithm>

#include <string>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Profile.h"
#include "profile/ProfileValues.h"
#include "runner/PlayerController.h"
#include "services/Ghost.h"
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
  score_Running_Object = cfg.object("score_Running_Object", true);
  score_Diamonds_Object = cfg.object("score_Diamonds_Object", true);
  // The assignment is meant: the object is stored first and then tested. Leaving it out is fine,
  // but one without a sprite is an error, and powerBar then stays null in start(), which turns the
  // bar off in update().
  if ((powerBarObject = cfg.object("powerBarObject", true)) && !powerBarObject->get<engine::UISprite>())
    cfg.error("powerBarObject", "object \"" + powerBarObject->name() + "\" has no UISprite");
  ghostLeadObject = cfg.object("ghostLeadObject", true);
}

void HudManager::awake() { hudManager = this; }

void HudManager::onDestroy() {
  if (hudManager == this) hudManager = nullptr;
}

void HudManager::start() {
  hudManager = this;
  // The label may sit on a child of the configured object. If none is found, the pointer is null
  // and update() skips that figure.
  if (score_Distance_Object) score_Distance_Label = score_Distance_Object->getInChildren<engine::UILabel>();
  if (score_Coins_Object) score_Coins_Label = score_Coins_Object->getInChildren<engine::UILabel>();
  if (score_Running_Object) score_Running_Label = score_Running_Object->getInChildren<engine::UILabel>();
  if (score_Diamonds_Object) score_Diamonds_Label = score_Diamonds_Object->getInChildren<engine::UILabel>();
  if (powerBarObject) powerBar = powerBarObject->get<engine::UISprite>();
  if (ghostLeadObject) ghostLead_Label = ghostLeadObject->getInChildren<engine::UILabel>();
  // A sprite child with a picture of its own is the bar's icon (the bar's back has none).
  if (powerBarObject)
    for (engine::GameObject* c : powerBarObject->children())
      if (auto* s = c->get<engine::UISprite>(); s && !s->image.empty()) powerIcon = s;
  callEveryFirstTime();
}

// Runner 0 shows Sprite_Tovan and any other value shows Sprite_Lisel, so exactly one of the two is
// on.
void HudManager::callEveryFirstTime() {
  setActive(FourXPack, false);
  setActive(TwoXPack, false);
  const bool lisel = profile_values::runner() != 0;
  setActive(Sprite_Tovan, !lisel);
  setActive(Sprite_Lisel, lisel);
}

// Returns the share of the power-up still left, from 1 down to 0, or -1 when none is active. Both
// out parameters may be null and are left untouched on -1.
float HudManager::powerUpLeft(glm::vec4* colour, const char** icon) {
  using P = PlayerController;
  struct Power {
    bool on;
    double start, length;
    glm::vec4 colour;
    const char* icon;
  };
  // Built on each call, so it holds the current values. The order is the priority: with bike and
  // magnet both active, the bar shows the bike.
  const Power powers[] = {
      {P::bikeActivated, P::positionWhenBikeActivated, P::bikeDistance, {0.2f, 0.6f, 0.95f, 1}, "bike"},
      {P::boostActivated, P::positionWhenBoostActivated, P::boostDistance, {0.95f, 0.55f, 0.15f, 1}, "mask"},
      {P::gliderActivated, P::positionWhenGliderActivated, static_cast<double>(P::gliderDistance), {0.2f, 1, 0.55f, 1}, "glider"},
      {P::skatesActivated, P::positionWhenSkatesActivated, static_cast<double>(P::skatesDistance), {1, 0.3f, 0.85f, 1}, "skate"},
      {P::magnetActivated, P::positionWhenMagnetActivated, static_cast<double>(P::magnetDistance), {1, 0.25f, 0.2f, 1}, "magnet"},
  };
  for (const Power& p : powers) {
    // A length of zero or less is skipped, as it would break the division below.
    if (!p.on || p.length <= 0) continue;
    if (colour) *colour = p.colour;
    if (icon) *icon = p.icon;
    // Measured in distance run, not in time: started at 100 with a length of 200, a player at 150
    // has 1 - 50 / 200 = 0.75 left. The clamp holds the bar at empty if the player is already past
    // the end.
    return static_cast<float>(std::clamp(1 - (P::playerZ - p.start) / p.length, 0.0, 1.0));
  }
  return -1;
}

void HudManager::update() {
  // The last shown number is remembered so that the string isn't built again on every frame.
  if (score_Distance_Label && shownDistance_ != GameScript::currentDistanceTravelled) {
    shownDistance_ = GameScript::currentDistanceTravelled;
    score_Distance_Label->text = std::to_string(shownDistance_) + " m";
  }
  if (score_Coins_Label && shownCoins_ != GameScript::currentCoinsCollected) {
    shownCoins_ = GameScript::currentCoinsCollected;
    score_Coins_Label->text = std::to_string(shownCoins_);
  }
  if (score_Running_Label && shownScore_ != GameScript::currentRunningScore) {
    shownScore_ = GameScript::currentRunningScore;
    score_Running_Label->text = std::to_string(shownScore_);
  }
  if (score_Diamonds_Label && shownDiamonds_ != GameScript::currentDiamondsCollected) {
    shownDiamonds_ = GameScript::currentDiamondsCollected;
    score_Diamonds_Label->text = std::to_string(shownDiamonds_);
  }
  if (ghostLeadObject) {
    // The lead while a ghost races; the notice when the run's ghost could not.
    const std::string& text = Ghost::running ? Ghost::leadText : Ghost::notice;
    // An empty text hides the whole object, so the label keeps its old text unseen until there is
    // a new one.
    setActive(ghostLeadObject, !text.empty());
    if (!text.empty() && ghostLead_Label && ghostLead_Label->text != text) ghostLead_Label->text = text;
  }
  if (powerBar) {
    glm::vec4 colour;
    const char* icon = nullptr;
    const float left = powerUpLeft(&colour, &icon);
    if (powerIcon && icon && powerIcon->image != icon) powerIcon->image = icon;
    // A bar at exactly 0 still counts as active and stays visible; only -1 hides it. The colour is
    // unset in that case, which is why it is read inside the check below.
    setActive(powerBarObject, left >= 0);
    if (left >= 0) {
      powerBar->fillAmount = left;
      powerBar->color = colour;
    }
  }

  // Each marker follows a change of its power-up only.
  if (PlayerController::skatesActivated && !multiplayerFlag) {
    // The flags remember which marker is up, so setActive() runs once per change and not every
    // frame. multiplayerFlag goes with the skates and TwoXPack, multiplayerFlagx2 with the bike
    // and FourXPack, and both markers can be up together.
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
