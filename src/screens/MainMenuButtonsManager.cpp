/*
 * Runs the main menu: it starts a run, opens the other pages and shows the best score.
 * callEveryFirstTime() puts the menu in its resting state; start() calls it once, and
 * UIManagerScript calls it when it brings the menu on screen. Play opens no page: it sets the
 * static flags of GameScript and PlayerController and leaves PAGE_NONE as the current page.
 * update() keeps the score label fresh, carries out a waiting playWhenReady and turns the back key
 * into the exit page.
 */
#include "screens/MainMenuButtonsManager.h"

#include <string>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "presentation/CameraScript.h"
#include "presentation/SoundManager.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "services/PostURL.h"
#include "services/javafunctioncall.h"
#include "track/GameScript.h"

namespace velmora {

using engine::GameObject;
using engine::setActive;

VELMORA_COMPONENT(MainMenuButtonsManager);
VELMORA_STATIC(MainMenuButtonsManager, mainMennuButtonMangerObject);
VELMORA_STATIC(MainMenuButtonsManager, playWhenReady);
VELMORA_LIVE(MainMenuButtonsManager, mainMennuButtonMangerObject, scoreLabel);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, callEveryFirstTime);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, tapToPlayButtonClicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, storeButtonClicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, meButtonClicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, aboutButtonClicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, quitButtonClicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, missionButtonClicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, tutOffclicked);
VELMORA_OP(MainMenuButtonsManager, mainMennuButtonMangerObject, tutOnClicked);

void MainMenuButtonsManager::configure(const engine::ComponentConfig& cfg) {
  scoreBoard = cfg.object("scoreBoard");
  tutOffObject = cfg.object("tutOffObject");
  tutOnObject = cfg.object("tutOnObject");
  storeButton = cfg.object("storeButton", true);
  meButton = cfg.object("meButton", true);
  missionButton = cfg.object("missionButton", true);
  postedNotice = cfg.object("postedNotice", true);
  if (postedNotice && !postedNotice->get<engine::UILabel>())
    cfg.error("postedNotice", "object \"" + postedNotice->name() + "\" has no UILabel");
}

void MainMenuButtonsManager::awake() { mainMennuButtonMangerObject = this; }

void MainMenuButtonsManager::onDestroy() {
  // Another instance may have registered itself since; clearing only our own pointer leaves that
  // one in place.
  if (mainMennuButtonMangerObject == this) mainMennuButtonMangerObject = nullptr;
}

void MainMenuButtonsManager::start() {
  if (scoreBoard) {
    tweenRotation = scoreBoard->getInChildren<engine::TweenRotation>();
    scoreLabel = scoreBoard->getInChildren<engine::UILabel>();
  }
  // With SetPlayerProfile at 0 the tutorial is on whatever Tutorial holds; with it at 1, only a
  // Tutorial of 1 turns it on. This comes before callEveryFirstTime(), which picks the toggle's
  // look from it.
  GameScript::isTutorialOn =
      platform::Profile::GetInt("Tutorial") == 1 || platform::Profile::GetInt("SetPlayerProfile") == 0;

  // Pages still missing from the game get no way in.
  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) {
    if (!ui->storeScreenTemplate) setActive(storeButton, false);
    if (!ui->meScreenTemplate) setActive(meButton, false);
    if (!ui->missionScreenTemplate) setActive(missionButton, false);
  }
  // UIManagerScript::start() makes the menu the current page without refreshing it, so the first
  // refresh is done here.
  callEveryFirstTime();
}

void MainMenuButtonsManager::callEveryFirstTime() {
  UIManagerScript::seedAdNetworkValues();
  // Exactly one look of the toggle shows: switching only one off would leave both off once the
  // tutorial has been completed during a run.
  setActive(tutOffObject, !GameScript::isTutorialOn);
  setActive(tutOnObject, GameScript::isTutorialOn);
  // Play runs this rotation forward, so each return to the menu rewinds it and holds it still.
  if (tweenRotation) {
    tweenRotation->resetToBeginning();
    tweenRotation->enabled = false;
  }
  mainMennuButtonMangerObject = this;
  showScore();
  // A post restarts the game: the menu it comes back to says that the score went through.
  if (postedNotice) {
    postedNotice->setActive(PostURL::postedScore >= 0);
    if (PostURL::postedScore >= 0)
      postedNotice->get<engine::UILabel>()->text = "Score posted: " + std::to_string(PostURL::postedScore);
  }

  // UIManagerScript activates the menu just before this refresh, so after a restart it is hidden
  // again here; currentPage stays PAGE_MAIN_MENU, because hiding a page does not change it.
  if (PlayerController::wasRestarted) {
    if (UIManagerScript* ui = UIManagerScript::uiManagerScript) UIManagerScript::twinPositionToOutOFScreen(ui->mainMaenuTemplate);
    if (scoreBoard) scoreBoard->rotate(engine::Vec3(0, 0, -90));
  }
}

void MainMenuButtonsManager::showScore() {
  // shownScore_ starts at -1, so a best score of 0 is still written once; later calls from
  // update() rebuild the text only when the score changes.
  if (!scoreLabel || shownScore_ == GameScript::highestRunningScore) return;
  shownScore_ = GameScript::highestRunningScore;
  scoreLabel->text = std::to_string(shownScore_);
}

void MainMenuButtonsManager::update() {
  showScore();
  if (playWhenReady && UIManagerScript::currentPage == UIManagerScript::PAGE_MAIN_MENU && !GameScript::resetEntireGame &&
      !PlayerController::callResetGameVariables && !CameraScript::restartCamera &&
      PlayerController::state == CharacterState::StartCutscene) {
    // Lowered first so that one request starts one run; the return keeps a back key of the same
    // frame from opening the exit page over it.
    playWhenReady = false;
    tapToPlayButtonClicked();
    return;
  }
  // The state is tested first because backKeyReleased() uses up the release: asked in another
  // state, it would take the key from other pages.
  if (PlayerController::state == CharacterState::StartCutscene && UIManagerScript::backKeyReleased())
    quitButtonClicked();
}

void MainMenuButtonsManager::tapToPlayButtonClicked() {
  PostURL::postedScore = -1;  // said once: the next menu is about the next run
  setActive(postedNotice, false);
  // Hiding the menu leaves currentPage as it was, so it is changed by hand: PAGE_NONE hands the
  // keys to the runner and lets RunLayer widgets show.
  UIManagerScript::currentPage = UIManagerScript::PAGE_NONE;
  GameScript::gameStarted = true;
  if (tweenRotation) tweenRotation->playForward();
  PlayerController::startGame = true;
  if (UIManagerScript* ui = UIManagerScript::uiManagerScript) UIManagerScript::twinPositionToOutOFScreen(ui->mainMaenuTemplate);
  if (SoundManager::soundManager && SoundManager::soundManager->state) {
    if (engine::AudioSource* music = CameraScript::audioSource) {
      music->play();
      music->volume = 0.5f;
      if (platform::Services::audio) platform::Services::audio->setVolume(*music, 0.5f);
    }
  }
  javafunctioncall::Set_Flurry_Event(javafunctioncall::GAME_PLAY_EVENT);
}

// Since hiding the menu keeps currentPage, bringing the target in records the menu as
// previousPage.
void MainMenuButtonsManager::openPage(int page) {
  UIManagerScript* ui = UIManagerScript::uiManagerScript;
  if (!ui) return;
  GameObject* target = ui->pageObject(page);
  if (!target) return;  // that page is not in the game: stay on the menu
  UIManagerScript::twinPositionToOutOFScreen(ui->mainMaenuTemplate);
  UIManagerScript::twinPositionToCenterOFScreen(target);
}

void MainMenuButtonsManager::storeButtonClicked() { openPage(UIManagerScript::PAGE_STORE); }
void MainMenuButtonsManager::meButtonClicked() { openPage(UIManagerScript::PAGE_ME); }
void MainMenuButtonsManager::aboutButtonClicked() { openPage(UIManagerScript::PAGE_ABOUT); }
void MainMenuButtonsManager::quitButtonClicked() { openPage(UIManagerScript::PAGE_EXIT); }
void MainMenuButtonsManager::missionButtonClicked() { openPage(UIManagerScript::PAGE_MISSION); }

// The look for "off" was clicked, so this turns the tutorial on. Only the static changes here;
// start() works it out afresh from the profile.
void MainMenuButtonsManager::tutOffclicked() {
  setActive(tutOffObject, false);
  setActive(tutOnObject, true);
  GameScript::isTutorialOn = true;
  GameScript::callReplacePathsForTutorial = true;
}

void MainMenuButtonsManager::tutOnClicked() {
  setActive(tutOffObject, true);
  setActive(tutOnObject, false);
  GameScript::isTutorialOn = false;
  GameScript::callReplacePathsForTutorial = true;
}

}  // namespace velmora
