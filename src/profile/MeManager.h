#pragma once
// The character-select page (id 5): shows Tovan or Lisel, one at a time; the arrows switch
// between them and the select button makes the shown one the runner of the next runs.
#include <string>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class MeManager : public engine::Component {
 public:
  static inline MeManager* meManager = nullptr;

  // The values stored under "Me".
  static constexpr int PLAYER_TOVAN = 0, PLAYER_LISEL = 1;

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* Tovan = nullptr;  // portraits on the page
  engine::GameObject* Lisel = nullptr;
  engine::GameObject* TovanPlayer = nullptr;  // the models that run on the track
  engine::GameObject* LiselPlayer = nullptr;
  engine::GameObject* selectButton = nullptr;
  engine::GameObject* playerDiscriptionObject = nullptr;

  // ---- State --------------------------------------------------------------------------
  engine::UILabel* playerDiscription = nullptr;  // found at set-up
  int currPlayer = PLAYER_TOVAN;                 // the character shown on the page

  ~MeManager() override {
    if (meManager == this) meManager = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  // Page refresh: shows the selected character.
  virtual void callEveryFirstTime();
  void leftArrowClicked();
  void rightArrowClicked();
  // Makes the shown character the selected one and returns to the main menu.
  void selectButtonClicked();
  // Back to the main menu.
  void cancelButtonClicked();
  void setPlayer();

 private:
  void toggle();
};

}  // namespace velmora
