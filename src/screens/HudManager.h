#pragma once
// The HUD page of a run: distance run and coins collected in this run, the face of the
// selected character, and the 2X / 4X markers of the roller skates and the super bike.
#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class HudManager : public engine::Component {
 public:
  static inline HudManager* hudManager = nullptr;
  static inline bool multiplayerFlag = false;     // the 2X marker was switched on
  static inline bool multiplayerFlagx2 = false;   // the 4X marker was switched on

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* score_Distance_Object = nullptr;
  engine::GameObject* score_Coins_Object = nullptr;
  engine::GameObject* Sprite_Tovan = nullptr;
  engine::GameObject* Sprite_Lisel = nullptr;
  engine::GameObject* TwoXPack = nullptr;
  engine::GameObject* FourXPack = nullptr;

  // ---- Found at set-up ------------------------------------------------------------------
  engine::UILabel* score_Distance_Label = nullptr;
  engine::UILabel* score_Coins_Label = nullptr;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // HUD refresh: markers off, the selected character's face on.
  void callEveryFirstTime();

 private:
  // The values on the labels, so that text is rebuilt only when a value changes.
  int shownDistance_ = -1, shownCoins_ = -1;
};

}  // namespace velmora
