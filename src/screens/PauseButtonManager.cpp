#include "screens/PauseButtonManager.h"

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "objects/BegningTutorialScript.h"
#include "platform/Platform.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"
#include "services/Admob_Manager.h"
#include "track/GameScript.h"

namespace velmora {

VELMORA_COMPONENT(PauseButtonManager);
VELMORA_STATIC(PauseButtonManager, pauseButtonManager);
VELMORA_OP(PauseButtonManager, pauseButtonManager, resumeButtonClicked);
VELMORA_OP(PauseButtonManager, pauseButtonManager, restartButtonClicked);
VELMORA_OP(PauseButtonManager, pauseButtonManager, quitButtonClicked);
VELMORA_OP(PauseButtonManager, pauseButtonManager, missionButtonClicked);

namespace {

// Sets the engine's value and, where there is an audio service, the platform's too, so the two
// agree. The listener's enabled flag is passed on unchanged.
void setListenerVolume(float v) {
  engine::AudioListener::volume = v;
  if (platform::Services::audio) platform::Services::audio->setListener(engine::AudioListener::enabled, v);
}

void stopMusic() {
  if (engine::AudioSource* music = CameraScript::audioSource) music->stop();
}

// From the pause page to the main menu (restart and quit).
void pauseToMainMenu() {
  // Showing the menu refreshes it at once, so flags the refresh reads, such as wasRestarted and
  // isTutorialOn, must be set before this call.
  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) {
    UIManagerScript::twinPositionToOutOFScreen(ui->pauseTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(ui->mainMaenuTemplate);
  }
}

// The pause page's buttons act while it is up: not during the count of a resume, which has
// taken it off screen although the run still stands.
bool pausePageLive() { return GuiButtonManager::pauseEnabled && GuiButtonManager::resumeCountdown == 0; }

}  // namespace

void PauseButtonManager::configure(const engine::ComponentConfig& cfg) {
  missionButton = cfg.object("missionButton", true);
}

void PauseButtonManager::awake() { pauseButtonManager = this; }

void PauseButtonManager::onDestroy() {
  if (pauseButtonManager == this) pauseButtonManager = nullptr;
}

void PauseButtonManager::start() {
  UIManagerScript* ui = UIManagerScript::uiManagerScript;
  if (missionButton && (!ui || !ui->missionScreenTemplate)) missionButton->setActive(false);
}

void PauseButtonManager::update() {
  if (UIManagerScript::backKeyReleased()) resumeButtonClicked();
}

void PauseButtonManager::resumeButtonClicked() {
  if (!pausePageLive()) return;
  // A run frozen by the tutorial stays frozen until the player makes the move it waits for.
  if (!GuiButtonManager::pausedDueToCollisionWithTutorial) {
    GuiButtonManager::pauseEnabled = false;
    engine::Time::setTimeScale(1);
    GameScript::gameSpeed = 1;
  }
  if (const engine::WallClock* wc = engine::WallClock::current())
    GuiButtonManager::currentTimeForPause = wc->seconds() + 60 * wc->minutes();
  setListenerVolume(1);
  // A crash that came with the pause took the in-run pages down: its fall and cut-scene go on
  // without them, and with nothing left to steer there is nothing to count down to.
  if (PlayerController::playerDied) {
    if (UIManagerScript* ui = UIManagerScript::uiManagerScript) UIManagerScript::twinPositionToOutOFScreen(ui->pauseTemplate);
    return;
  }
  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) {
    UIManagerScript::twinPositionToOutOFScreen(ui->pauseTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(ui->hudTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(ui->guiButtonsTemplate);
  }
  // A resumed run counts 3-2-1 before it moves; one the tutorial holds stays held instead.
  if (!GuiButtonManager::pausedDueToCollisionWithTutorial)
    if (GuiButtonManager* gui = GuiButtonManager::guiButtonManager) gui->startResumeCountdown();
}

void PauseButtonManager::restartButtonClicked() {
  if (!pausePageLive()) return;
  PlayerController::wasRestarted = true;
  stopMusic();
  GameScript::isTutorialOn = false;
  GameScript::resetEntireGame = true;
  pauseToMainMenu();
  GuiButtonManager::pauseEnabled = false;
  engine::Time::setTimeScale(1);
}

void PauseButtonManager::quitButtonClicked() {
  if (!pausePageLive()) return;
  stopMusic();
  GameScript::resetEntireGame = true;
  pauseToMainMenu();
  GuiButtonManager::pauseEnabled = false;
  if (GameScript::isTutorialOn) {
    if (BegningTutorialScript* tut = BegningTutorialScript::begningTutorial) {
      tut->deActivateAllBool = false;
      tut->deActivateAll();
    }
  }
  engine::Time::setTimeScale(1);
  if (Admob_Manager* ads = Admob_Manager::SharedInstance()) ads->Show_InterstitialAds("mainmenu");
}

// Leaves pauseEnabled and the time scale as they are, so the run stays paused behind the missions
// page.
void PauseButtonManager::missionButtonClicked() {
  UIManagerScript* ui = UIManagerScript::uiManagerScript;
  if (!ui || !ui->missionScreenTemplate) return;
  UIManagerScript::twinPositionToOutOFScreen(ui->pauseTemplate);
  UIManagerScript::twinPositionToCenterOFScreen(ui->missionScreenTemplate);
}

}  // namespace velmora
