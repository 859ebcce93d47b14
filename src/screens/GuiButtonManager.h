#pragma once
// The in-run buttons page: the power-mask and super-bike buttons with their owned counts and
// the cooldown wipe that locks both after either is fired, the punch button and the pause
// button. Also the game's pause state: the run pauses on the pause button, the back key, the
// loss of application focus and a stall of the wall clock. A resume counts 3-2-1 on screen in
// frames of the fixed clock before the run moves again, so that the player can answer what lies
// ahead; pausing again during the count goes back to the pause page.
#include "engine/Component.h"

namespace engine {
class GameObject;
class UIButton;
class UILabel;
class UIPanel;
class UISprite;
}  // namespace engine

namespace velmora {

class GuiButtonManager : public engine::Component {
 public:
  // ---- Class-wide ---------------------------------------------------------------------
  static inline GuiButtonManager* guiButtonManager = nullptr;
  static inline bool pauseEnabled = false;  // the game is paused
  // The tutorial froze the run and waits for the move it shows.
  static inline bool pausedDueToCollisionWithTutorial = false;
  static inline int currentTimeForPause = 0;  // wall clock: second + 60 x minute (0..3599)
  static inline int resumeCountdown = 0;      // frames left before a resumed run moves (0: none)
  // The player has fired the item (by key, pad or tap) in this session: its key hint is done.
  static inline bool maskFired = false, bikeFired = false;

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* bykeButton = nullptr;
  engine::GameObject* maskButton = nullptr;
  engine::GameObject* bykeButtonDeselect = nullptr;  // greyed look: none owned
  engine::GameObject* maskButtonDeselect = nullptr;
  engine::UIButton* bykeImageButtonScript = nullptr;  // press handling, off during the cooldown
  engine::UIButton* maskImageButtonScript = nullptr;
  engine::GameObject* punchButton = nullptr;
  engine::UILabel* bikeCntLabel = nullptr;
  engine::UILabel* faceMaskCntLabel = nullptr;
  engine::UIPanel* bikeClipPanel = nullptr;  // clip window over the button, wiped back in
  engine::UIPanel* maskClipPanel = nullptr;
  // Optional shades over the buttons, filled in step with the wipe: what is still cooling down.
  engine::UISprite* bikeCooldownShade = nullptr;
  engine::UISprite* maskCooldownShade = nullptr;
  float lastForSeconds = 6;  // the cooldown, seconds of game time
  engine::UILabel* resumeCountdownLabel = nullptr;  // optional: shows 3, 2, 1 during the count
  int resumeCountdownFrames = 108;                  // the whole count, frames of the fixed clock
  // Optional labels beside the item buttons naming their key and pad button, shown while the
  // button is usable until the item is first fired.
  engine::GameObject* maskKeyHint = nullptr;
  engine::GameObject* bikeKeyHint = nullptr;

  // ---- State --------------------------------------------------------------------------
  int faceMaskCnt = 0, bikeCnt = 0;  // owned items, mirrored from the profile
  bool bikeClippingFlag = false, maskClippingFlag = false;  // cooldown running
  float clipBoxHeight = 45.6f;  // vertical centre of the clip window of a fully shown button
  float startTime = 0;          // game time the cooldown began (shared by both buttons)
  float msElapsed = 0;          // seconds of cooldown so far

  // ---- Component ----------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onFocus(bool focused) override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  void callEveryFirstTime();
  void guiButtonByke();
  void guiButtonMask();
  void punchButtonClicked();
  void pauseButtonClicked();
  void punchButtonInScreen();
  void punchButtonOutOfScreen();
  void showBykeMaskButton();
  void hideBykeMaskButton();
  void resetTimer();
  // From the pause page back to the run: the in-run pages are up, the run still stands, and
  // it moves when the count has run out.
  void startResumeCountdown();

 private:
  // Wipe position of a button: the clip window's vertical centre, and its shade to match.
  void setWipe(engine::UIPanel* panel, engine::UISprite* shade, float centreY);
  // After firing: the button goes into cooldown if one is still owned, else shows its greyed look.
  void lockOrGrey(int count, engine::GameObject* button, engine::GameObject* deselect, engine::UIButton* press,
                  bool& clippingFlag);
  void showByCount(int count, engine::GameObject* button, engine::GameObject* deselect);
  void stepResumeCountdown();
  // Press handling of the item buttons: off while cooling down or while the run holds them
  // (tutorial, a power-up under way, a crash), so that they look as they act; and the key hints.
  void refreshItemButtons();
  void showCountdown();
};

}  // namespace velmora
