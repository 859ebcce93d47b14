#pragma once
// The main menu: starts a run, opens the other pages, toggles the tutorial and shows the
// best score on its board.
#include "engine/Component.h"

namespace engine {
class GameObject;
class TweenRotation;
class UILabel;
}  // namespace engine

namespace velmora {

class MainMenuButtonsManager : public engine::Component {
 public:
  static inline MainMenuButtonsManager* mainMennuButtonMangerObject = nullptr;
  // Raised by the results page's play-again button: the menu presses play by itself as soon
  // as the game reset has gone through and the character stands in its start pose.
  static inline bool playWhenReady = false;

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* scoreBoard = nullptr;    // the best-score board, with a rotation animation
  engine::GameObject* tutOffObject = nullptr;  // the toggle's look while the tutorial is off
  engine::GameObject* tutOnObject = nullptr;   // the toggle's look while the tutorial is on
  // Buttons of pages that may not be in the game; each stays off until its page is.
  engine::GameObject* storeButton = nullptr;
  engine::GameObject* meButton = nullptr;
  engine::GameObject* missionButton = nullptr;
  engine::GameObject* postedNotice = nullptr;  // optional label: "Score posted: N" after a post

  // ---- Found at set-up ------------------------------------------------------------------
  engine::TweenRotation* tweenRotation = nullptr;
  engine::UILabel* scoreLabel = nullptr;  // the board's label: the best score

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  void callEveryFirstTime();
  void tapToPlayButtonClicked();
  void storeButtonClicked();
  void meButtonClicked();
  void aboutButtonClicked();
  void quitButtonClicked();
  void missionButtonClicked();
  void tutOffclicked();
  void tutOnClicked();

 private:
  void showScore();
  void openPage(int page);
  int shownScore_ = -1;
};

}  // namespace velmora
