#pragma once
// The results page (id 8): the finished run's distance, coins, diamonds and goons knocked
// down, its total (the base score times the current mission pack's number), the banked coin
// balance, a "HighScore !!" pop-up when the best total was beaten, and the runner's artwork.
// The page's buttons belong to PostURL. The run's five figures count up on screen over about a
// second of the fixed clock after the run (a key or click shows them at once); the labels hold
// the final figures from the first frame.
#include <cstdint>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
class TweenPosition;
}  // namespace engine

namespace velmora {

class ResultScreenManager : public engine::Component {
 public:
  static inline ResultScreenManager* resultScreenManager = nullptr;

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* Score_Distance_Object = nullptr;
  engine::GameObject* Score_Coin_Object = nullptr;
  engine::GameObject* Score_Dimond_Object = nullptr;
  engine::GameObject* Score_Enemy_Hit_Object = nullptr;
  engine::GameObject* Score_Total_Object = nullptr;
  engine::UILabel* Total_Balance_Label = nullptr;
  engine::GameObject* Sprite_Tovan_DashBoard = nullptr;
  engine::GameObject* Sprite_Tovan_Distance_Board = nullptr;
  engine::GameObject* Sprite_Lisel_DashBoard = nullptr;
  engine::GameObject* Sprite_Lisel_Distance_Board = nullptr;
  engine::GameObject* popUpMessageObject = nullptr;
  engine::UILabel* popUpMessageText = nullptr;
  engine::TweenPosition* popUpMessageTweening = nullptr;

  // ---- Found at set-up ------------------------------------------------------------------
  engine::UILabel* Score_Distance_Label = nullptr;
  engine::UILabel* Score_Coin_Label = nullptr;
  engine::UILabel* Score_Dimond_Label = nullptr;
  engine::UILabel* Score_Enemy_Hit_Label = nullptr;
  engine::UILabel* Score_Total_Label = nullptr;

  bool popupFlag = false;  // this run beat the best total
  static inline int runsFinished = 0;  // runs whose results were computed since boot

  // Unloading the level drops components without onDestroy: the live pointer goes with them.
  ~ResultScreenManager() override {
    if (resultScreenManager == this) resultScreenManager = nullptr;
  }
  void awake() override;
  void start() override;
  void onDestroy() override;
  void update() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // Computes, banks and shows the finished run's results; once per run, before the page is up.
  void updateResultScreen();
  // Page refresh, each time the page comes on screen: shows again, banks nothing.
  virtual void callEveryFirstTime();

  // The run's base score (no multiplier) and its total, in wrapping 32-bit arithmetic.
  static int32_t baseScore(int32_t runningScore, int32_t coins, int32_t diamonds, int32_t goons);
  static int32_t runBaseScore();  // of the run statistics

  static constexpr int kCountUpFrames = 60;  // fixed steps the count-up lasts

 private:
  void setCountUp(float share);
  bool countUpDue_ = false;  // a run's figures are waiting for the page to count them up
  int countUpFrame_ = -1;    // steps into the count-up; below 0 while none runs
};

}  // namespace velmora
