#pragma once
// The save-me page (id 11), up after a crash. A timer bar runs down over the save-me window;
// before it runs out the player may spend an owned urn to revive and go on with the same run.
// When it runs out the run is over: the results are computed and their page comes up.
// The page is on the player's side: a choice that cannot work now is greyed and its caption
// says why, the first focus key lands on the best way to go on (the urn when one is owned,
// else a ready video), and its buttons lie where the results page that follows has none, so a
// late press never lands on a button of the next page.
#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
class UIPanel;
class UIButton;
}  // namespace engine

namespace velmora {

class SaveMeScreenManager : public engine::Component {
 public:
  static inline SaveMeScreenManager* saveMeScreenManager = nullptr;
  static inline bool startTimerFlag = false;  // the window is running

  // ---- Settings -----------------------------------------------------------------------
  engine::UIPanel* clippingPanel = nullptr;  // shows the timer bar through its clip window
  float lastForSeconds = 5;                  // the save-me window, game-clock seconds
  engine::UILabel* urnCountLabel = nullptr;  // optional: the urns owned
  engine::UIButton* urnButton = nullptr;     // optional: greyed while no urn is owned
  engine::UIButton* videoButton = nullptr;   // optional: greyed while no video is ready
  engine::UIButton* skipButton = nullptr;    // optional: gives up the revive

  // ---- State --------------------------------------------------------------------------
  float maxBoxWidth = 194.7f;  // how far the clip window travels over the whole window
  double startTime = 0;        // game clock when the window opened
  float msElapsed = 0;         // seconds since then

  // Unloading the level drops components without onDestroy: the live pointer goes with them.
  ~SaveMeScreenManager() override {
    if (saveMeScreenManager == this) saveMeScreenManager = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // Page refresh: the window opens now.
  virtual void callEveryFirstTime();
  // The urn button: spends one owned urn on a revive; without one nothing happens.
  void saveMeButtonClicked();
  // The video button: a rewarded video that, watched to the end, revives as an urn does.
  void saveMeByVideoButtonClicked();
  // The skip button and the back key: the player gives up the revive; the window ends at
  // once, as if it had run out.
  void skipButtonClicked();
  // Revive and back to the run (the urn, and later a paid-out rewarded video).
  void continueGame();
  // A revive can still happen: the run waits on this page.
  static bool canContinue();
  // The window ran out: results, then the results page.
  void triggerFunction();

 private:
  // Greys what cannot work now, with its reason as the caption, and puts the first focus on
  // the best choice left.
  void refreshChoices();
};

}  // namespace velmora
