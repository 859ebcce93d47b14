#pragma once
// The HUD page of a run: distance run and coins collected in this run, the face of the
// selected character, the 2X / 4X markers of the roller skates and the super bike, and the
// lead on the ghost while one races.
#include <glm/vec4.hpp>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
class UISprite;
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
  engine::GameObject* score_Running_Object = nullptr;  // optional: the running score's label
  engine::GameObject* score_Diamonds_Object = nullptr;  // optional: the diamonds of this run
  engine::GameObject* powerBarObject = nullptr;        // optional: what is left of the power-up
  engine::GameObject* ghostLeadObject = nullptr;       // optional: the lead on the ghost, or why none races

  // ---- Found at set-up ------------------------------------------------------------------
  engine::UILabel* score_Distance_Label = nullptr;
  engine::UILabel* score_Coins_Label = nullptr;
  engine::UILabel* score_Running_Label = nullptr;
  engine::UILabel* score_Diamonds_Label = nullptr;
  engine::UISprite* powerBar = nullptr;  // filled from the left by the share still to run
  engine::UISprite* powerIcon = nullptr;  // optional, on the bar: which power-up it times
  engine::UILabel* ghostLead_Label = nullptr;

  // The power-up the bar shows and the share of its length still to run (0..1); none: -1.
  // The bike and the mask outrank the pick-ups, as they change the run the most.
  // icon, when asked, names the picture of that power-up.
  static float powerUpLeft(glm::vec4* colour = nullptr, const char** icon = nullptr);

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // HUD refresh: markers off, the selected character's face on.
  void callEveryFirstTime();

 private:
  // The values on the labels, so that text is rebuilt only when a value changes.
  int shownDistance_ = -1, shownCoins_ = -1, shownScore_ = -1, shownDiamonds_ = -1;
};

}  // namespace velmora
