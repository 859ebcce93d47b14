#include "profile/SaveMeScreenManager.h"

#include <algorithm>
#include <string>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "missions/MissionsPack.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "profile/ProfileValues.h"
#include "presentation/CameraScript.h"
#include "profile/ResultScreenManager.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "services/Admob_Manager.h"
#include "services/javafunctioncall.h"

namespace velmora {

VELMORA_COMPONENT(SaveMeScreenManager);
VELMORA_STATIC(SaveMeScreenManager, saveMeScreenManager);
VELMORA_STATIC(SaveMeScreenManager, startTimerFlag);
VELMORA_LIVE(SaveMeScreenManager, saveMeScreenManager, msElapsed);
VELMORA_LIVE(SaveMeScreenManager, saveMeScreenManager, lastForSeconds);
VELMORA_OP(SaveMeScreenManager, saveMeScreenManager, saveMeButtonClicked);
VELMORA_OP(SaveMeScreenManager, saveMeScreenManager, saveMeByVideoButtonClicked);
VELMORA_OP(SaveMeScreenManager, saveMeScreenManager, continueGame);
VELMORA_OP(SaveMeScreenManager, saveMeScreenManager, skipButtonClicked);
VELMORA_OP(SaveMeScreenManager, saveMeScreenManager, triggerFunction);

void SaveMeScreenManager::configure(const engine::ComponentConfig& cfg) {
  if (engine::GameObject* o = cfg.object("clippingPanel")) {
    clippingPanel = o->get<engine::UIPanel>();
    if (!clippingPanel) cfg.error("clippingPanel", "object \"" + o->name() + "\" has no UIPanel");
  }
  lastForSeconds = static_cast<float>(cfg.num("lastForSeconds", lastForSeconds, engine::limits::kWaitSeconds));
  if (lastForSeconds <= 0) cfg.error("lastForSeconds", "must be positive");
  if (engine::GameObject* o = cfg.object("urnCountLabel", true)) {
    urnCountLabel = o->get<engine::UILabel>();
    if (!urnCountLabel) cfg.error("urnCountLabel", "object \"" + o->name() + "\" has no UILabel");
  }
  auto button = [&cfg](const char* key) -> engine::UIButton* {
    engine::GameObject* o = cfg.object(key, true);
    engine::UIButton* b = o ? o->get<engine::UIButton>() : nullptr;
    if (o && !b) cfg.error(key, "object \"" + o->name() + "\" has no UIButton");
    return b;
  };
  urnButton = button("urnButton");
  videoButton = button("videoButton");
  skipButton = button("skipButton");
}

namespace {

void setCaption(engine::UIButton* b, const char* text) {
  if (b && b->caption != text) b->caption = text;  // unchanged captions cost nothing per frame
}

// Why the video cannot be watched now, or null when it can.
const char* videoUnavailable(const Admob_Manager* ads) {
  if (!ads || !ads->rewardBasedVideo) return "NO VIDEOS IN THIS GAME";
  if (ads->rewardedVideoReady()) return nullptr;
  if (ads->videoLoading) return "LOADING A VIDEO...";
  if (ads->videoFailure.find("no ad server") != std::string::npos) return "NO VIDEO: NO AD SERVER";
  return "NO VIDEO RIGHT NOW";
}

}  // namespace

void SaveMeScreenManager::refreshChoices() {
  const bool urn = platform::Profile::GetInt("UrnCnt") > 0;
  if (urnButton) {
    urnButton->isEnabled = urn;
    setCaption(urnButton, urn ? "USE AN URN" : "NO URN OWNED");
  }
  const char* noVideo = videoUnavailable(Admob_Manager::SharedInstance());
  if (videoButton) {
    videoButton->isEnabled = !noVideo;
    setCaption(videoButton, noVideo ? noVideo : "WATCH A VIDEO");
  }
  // Giving up gets the first focus only when nothing else can go on.
  if (urnButton) urnButton->focusFirst = urn;
  if (videoButton) videoButton->focusFirst = !urn && !noVideo;
  if (skipButton) skipButton->focusFirst = !urn && noVideo;
}

void SaveMeScreenManager::awake() { saveMeScreenManager = this; }

void SaveMeScreenManager::onDestroy() {
  // Cleared only while it still points here: another instance may have registered itself in the
  // meantime and must stay reachable.
  if (saveMeScreenManager == this) saveMeScreenManager = nullptr;
}

void SaveMeScreenManager::start() {
  saveMeScreenManager = this;
  callEveryFirstTime();
}

void SaveMeScreenManager::callEveryFirstTime() {
  startTime = engine::Time::time();
  msElapsed = 0;
  startTimerFlag = true;
  if (clippingPanel) clippingPanel->clipCenter.x = 0;  // the whole bar shows again
  const int urns = platform::Profile::GetInt("UrnCnt");
  if (urnCountLabel) urnCountLabel->text = std::to_string(std::max(0, urns));
  // A video asked for now may be ready before the window runs out.
  if (Admob_Manager* ads = Admob_Manager::SharedInstance();
      ads && ads->rewardBasedVideo && !ads->rewardedVideoReady() && !ads->videoLoading)
    ads->RequestRewardBasedVideo();
  refreshChoices();
}

void SaveMeScreenManager::update() {
  if (!startTimerFlag || UIManagerScript::currentPage != UIManagerScript::PAGE_SAVE_ME) return;
  if (UIManagerScript::backKeyReleased()) {  // taken once: the results page must not see it too
    skipButtonClicked();
    return;
  }
  refreshChoices();  // a video may have loaded or failed meanwhile
  msElapsed = static_cast<float>(engine::Time::time() - startTime);
  // The window slides left over the bar, hiding it from its right end.
  if (clippingPanel) clippingPanel->clipCenter.x = -(msElapsed * maxBoxWidth / lastForSeconds);
  if (msElapsed >= lastForSeconds) {
    startTimerFlag = false;
    triggerFunction();
  }
}

void SaveMeScreenManager::triggerFunction() {
  javafunctioncall::Set_Flurry_Event(profile_values::runner() != 0 ? "LISEL_DIE" : "TOVAN_DIE");
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  if (pages) UIManagerScript::twinPositionToOutOFScreen(pages->saveMeScreenTemplate);
  if (ResultScreenManager* results = ResultScreenManager::resultScreenManager) results->updateResultScreen();
  if (pages) UIManagerScript::twinPositionToCenterOFScreen(pages->resultScreenTemplate);
  MissionsPack::chkMissions = true;
}

void SaveMeScreenManager::skipButtonClicked() {
  // The skip button reaches this without passing through update, so the same two conditions are
  // tested again. A second tap finds the flag down and does nothing.
  if (!startTimerFlag || UIManagerScript::currentPage != UIManagerScript::PAGE_SAVE_ME) return;
  startTimerFlag = false;
  triggerFunction();
}

void SaveMeScreenManager::saveMeButtonClicked() {
  const int urns = platform::Profile::GetInt("UrnCnt");
  if (urns <= 0) return;  // the window keeps running
  // An urn is spent only on a revive that will happen.
  if (!canContinue()) return;
  javafunctioncall::Set_Flurry_Event("URN_USE");
  // Stores the count read at the top less one: 3 urns become 2. This comes after both refusals, so
  // a refused press costs nothing.
  platform::Profile::SetInt("UrnCnt", urns - 1);
  continueGame();
}

void SaveMeScreenManager::saveMeByVideoButtonClicked() {
  // Nothing is granted at this point; the press only asks for the video, and the revive itself is
  // the work of continueGame.
  if (Admob_Manager* ads = Admob_Manager::SharedInstance()) ads->Show_RewardedAds();
}

bool SaveMeScreenManager::canContinue() {
  // Only a run that is still waiting on this page can go on: once the window has run out the
  // results are banked and a late revive would continue a finished run.
  return UIManagerScript::currentPage == UIManagerScript::PAGE_SAVE_ME;
}

void SaveMeScreenManager::continueGame() {
  // Tested here as well as in the urn button, because this is also an operation of its own and can
  // be called after the page has gone.
  if (!canContinue()) return;
  if (UIManagerScript* pages = UIManagerScript::uiManagerScript) {
    UIManagerScript::twinPositionToOutOFScreen(pages->saveMeScreenTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(pages->guiButtonsTemplate);
    UIManagerScript::twinPositionToCenterOFScreen(pages->hudTemplate);
  }
  // Only a request: PlayerController::update sees the flag and calls PlayerRevive.
  PlayerController::revive = true;
  if (engine::AudioSource* music = CameraScript::audioSource) {
    music->volume = 0.5f;
    if (platform::Services::audio) platform::Services::audio->setVolume(*music, 0.5f);
  }
}

}  // namespace velmora
