/*
 * Turns a finished run's statistics into a total, a stored record and a banked balance, then
 * presents them. updateResultScreen() does the computing and storing once for a run and arms the
 * count-up; callEveryFirstTime() runs when the page is shown, starts that count-up if it is armed,
 * and sets the pop-up and artwork. update() then advances the animation step by step until it ends
 * or the player skips it. The labels must have been found by start() before results are computed,
 * because text for a null label is dropped.
 */
#include "profile/ResultScreenManager.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "missions/MissionsPack.h"
#include "platform/Profile.h"
#include "profile/ProfileValues.h"
#include "services/DailyRun.h"
#include "services/javafunctioncall.h"
#include "track/GameScript.h"

namespace velmora {

using engine::setActive;

VELMORA_COMPONENT(ResultScreenManager);
VELMORA_STATIC(ResultScreenManager, resultScreenManager);
VELMORA_STATIC(ResultScreenManager, runsFinished);
VELMORA_LIVE(ResultScreenManager, resultScreenManager, popupFlag);
VELMORA_LIVE(ResultScreenManager, resultScreenManager, Score_Total_Label);
VELMORA_LIVE(ResultScreenManager, resultScreenManager, Total_Balance_Label);
VELMORA_OP(ResultScreenManager, resultScreenManager, updateResultScreen);
VELMORA_OP(ResultScreenManager, resultScreenManager, callEveryFirstTime);

namespace {

using engine::GameObject;
using engine::UILabel;

// A null label is skipped, so an unset label does not stop the other results from being shown or
// stored.
void setText(UILabel* l, const std::string& s) {
  if (l) l->text = s;
}

// Sums and products that wrap around like the platform's 32-bit integers instead of
// overflowing into undefined behaviour.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
// The sum is taken unsigned, where wrapping is defined: 2147483647 + 1 comes back as -2147483648.
int32_t add(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t mul(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

UILabel* labelOn(const engine::ComponentConfig& cfg, const std::string& key) {
  GameObject* o = cfg.object(key);
  if (!o) return nullptr;
  UILabel* l = o->getInChildren<UILabel>();
  if (!l) cfg.error(key, "object \"" + o->name() + "\" carries no UILabel");
  return l;
}

}  // namespace

void ResultScreenManager::configure(const engine::ComponentConfig& cfg) {
  // Reports an object without a label at configuration time but still returns the object; start()
  // does the lookup that fills the label pointer.
  auto resultLine = [&cfg](const char* key) {
    GameObject* o = cfg.object(key);
    if (o && !o->getInChildren<UILabel>()) cfg.error(key, "object \"" + o->name() + "\" carries no UILabel");
    return o;
  };
  Score_Distance_Object = resultLine("Score_Distance_Object");
  Score_Coin_Object = resultLine("Score_Coin_Object");
  Score_Dimond_Object = resultLine("Score_Dimond_Object");
  Score_Enemy_Hit_Object = resultLine("Score_Enemy_Hit_Object");
  Score_Total_Object = resultLine("Score_Total_Object");
  Total_Balance_Label = labelOn(cfg, "Total_Balance_Label");
  Sprite_Tovan_DashBoard = cfg.object("Sprite_Tovan_DashBoard");
  Sprite_Tovan_Distance_Board = cfg.object("Sprite_Tovan_Distance_Board");
  Sprite_Lisel_DashBoard = cfg.object("Sprite_Lisel_DashBoard");
  Sprite_Lisel_Distance_Board = cfg.object("Sprite_Lisel_Distance_Board");
  popUpMessageObject = cfg.object("popUpMessageObject");
  popUpMessageText = labelOn(cfg, "popUpMessageText");
  if (GameObject* o = cfg.object("popUpMessageTweening")) {
    popUpMessageTweening = o->get<engine::TweenPosition>();
    if (!popUpMessageTweening) cfg.error("popUpMessageTweening", "object \"" + o->name() + "\" has no TweenPosition");
  }
}

void ResultScreenManager::awake() { resultScreenManager = this; }

// The pointer is cleared only if it still names this instance, so a newer one that has registered
// itself stays reachable.
void ResultScreenManager::onDestroy() {
  if (resultScreenManager == this) resultScreenManager = nullptr;
}

void ResultScreenManager::start() {
  javafunctioncall::Display_UnLoadBannerAd();
  resultScreenManager = this;
  auto find = [](GameObject* o) { return o ? o->getInChildren<UILabel>() : nullptr; };
  Score_Distance_Label = find(Score_Distance_Object);
  Score_Coin_Label = find(Score_Coin_Object);
  Score_Dimond_Label = find(Score_Dimond_Object);
  Score_Enemy_Hit_Label = find(Score_Enemy_Hit_Object);
  Score_Total_Label = find(Score_Total_Object);
}

// For example, a running score of 5000 with 120 coins, 2 diamonds and 3 goons gives 5000 + 1200 +
// 20000 + 3000 = 29200.
int32_t ResultScreenManager::baseScore(int32_t runningScore, int32_t coins, int32_t diamonds, int32_t goons) {
  return add(add(add(runningScore, mul(10, coins)), mul(10000, diamonds)), mul(1000, goons));
}

int32_t ResultScreenManager::runBaseScore() {
  return baseScore(GameScript::currentRunningScore, GameScript::currentCoinsCollected,
                   GameScript::currentDiamondsCollected, GameScript::currentEnemiesHit);
}

// Not repeatable for the same run: another call would count it again in runsFinished. The pop-up
// flag is cleared first so that an earlier run's record does not carry over.
void ResultScreenManager::updateResultScreen() {
  ++runsFinished;
  popupFlag = false;
  setText(Score_Distance_Label, std::to_string(GameScript::currentDistanceTravelled) + " m");
  setText(Score_Coin_Label, std::to_string(GameScript::currentCoinsCollected));
  setText(Score_Dimond_Label, std::to_string(GameScript::currentDiamondsCollected));
  setText(Score_Enemy_Hit_Label, std::to_string(GameScript::currentEnemiesHit));

  // With mission pack 3, a base score of 29200 becomes a total of 87600.
  const int32_t total = mul(MissionsPack::currMission, runBaseScore());
  MissionsPack::mission3_Score = total;

  // Strictly greater: equalling the record neither rewrites it nor raises the pop-up.
  if (total > GameScript::highestRunningScore) {
    GameScript::highestRunningScore = total;
    platform::Profile::SetInt("HighScore", total);
    setText(popUpMessageText, "HighScore !!");
    if (popUpMessageTweening) {
      popUpMessageTweening->resetToBeginning();
      popUpMessageTweening->playForward();
    }
    popupFlag = true;
  }
  setText(Score_Total_Label, std::to_string(total));
  // The day's best is the base score: the figure the day's board ranks and shows.
  DailyRun::runFinished(runBaseScore());

  // The balance holds at the largest 32-bit value rather than wrapping negative.
  GameScript::totalCoins = profile_values::bankCoins(GameScript::currentCoinsCollected);
  // Read after bankCoins() so that the label shows the stored balance.
  setText(Total_Balance_Label, std::to_string(platform::Profile::GetInt("Coins")));
  countUpDue_ = true;
}

// Leaves each label's text alone and sets only its share, from 0 to 1; the balance label takes no
// part.
void ResultScreenManager::setCountUp(float share) {
  for (UILabel* l : {Score_Distance_Label, Score_Coin_Label, Score_Dimond_Label, Score_Enemy_Hit_Label, Score_Total_Label})
    if (l) l->countUp = share;
}

void ResultScreenManager::update() {
  if (countUpFrame_ < 0) return;
  ++countUpFrame_;
  // The click or key that brought the page up may still be this frame's: it does not count.
  const bool skipped = countUpFrame_ > 1 && (engine::Input::clicked() || engine::Input::menuKeyed());
  // The counter goes back to -1 so later updates return early, and the share is set to exactly 1
  // whether the time ran out or the player skipped.
  if (countUpFrame_ >= kCountUpFrames || skipped) {
    countUpFrame_ = -1;
    setCountUp(1);
    return;
  }
  // Fast at first, settling on the final figure.
  const float t = static_cast<float>(countUpFrame_) / kCountUpFrames;
  // Eases out: at step 15 of 60, t is 0.25 and the share 0.4375; at step 30 it is already 0.75.
  setCountUp(1 - (1 - t) * (1 - t));
}

void ResultScreenManager::callEveryFirstTime() {
  // Only the first showing after a run counts up; coming back from another page shows the figures.
  if (countUpDue_) {
    countUpDue_ = false;
    countUpFrame_ = 0;
    // Set to zero here, not left to the first update(), so the full figures do not show before the
    // count starts.
    setCountUp(0);
  }
  javafunctioncall::Display_UnLoadBannerAd();
  platform::Profile::SetInt("LifeLostCnt", add(platform::Profile::GetInt("LifeLostCnt"), 1));
  // Read again on each showing, since coins may have been spent in the store since the run was
  // banked.
  setText(Total_Balance_Label, std::to_string(platform::Profile::GetInt("Coins")));

  // The flag stays set until the next run's results are computed, so returning to this page
  // replays the pop-up.
  if (popupFlag) {
    setActive(popUpMessageObject, true);
    if (popUpMessageTweening) {
      popUpMessageTweening->resetToBeginning();
      popUpMessageTweening->playForward();
    }
  } else {
    setActive(popUpMessageObject, false);
    if (popUpMessageTweening) popUpMessageTweening->enabled = false;
  }

  // Runner 0 gets the Tovan artwork and any other value the Lisel artwork, so exactly one pair is
  // switched on.
  const bool lisel = profile_values::runner() != 0;
  setActive(Sprite_Tovan_DashBoard, !lisel);
  setActive(Sprite_Tovan_Distance_Board, !lisel);
  setActive(Sprite_Lisel_DashBoard, lisel);
  setActive(Sprite_Lisel_Distance_Board, lisel);
}

}  // namespace velmora
