/*
 * Requests ads ahead of use, shows them on demand and turns the SDK's events back into calls on
 * the component. start() runs Init_Admob, which initializes the SDK, requests the interstitials,
 * then subscribes to the rewarded video and requests that too. A show call displays an ad that has
 * loaded; otherwise it requests one, so that a later call can show it. A reward continues the game
 * through the save-me screen. The event callbacks hold a bare pointer to the component, so letGo()
 * has to clear them before the component goes away.
 */
#include "services/Admob_Manager.h"

#include <sstream>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "profile/SaveMeScreenManager.h"
#include "services/javafunctioncall.h"

namespace velmora {

VELMORA_COMPONENT(Admob_Manager);
VELMORA_STATIC(Admob_Manager, _instance);
VELMORA_LIVE(Admob_Manager, _instance, interstitial);
VELMORA_LIVE(Admob_Manager, _instance, interstitial_startgame);
VELMORA_LIVE(Admob_Manager, _instance, interstitial_exitgame);
VELMORA_LIVE(Admob_Manager, _instance, interstitial_mainmenu);
VELMORA_LIVE(Admob_Manager, _instance, rewardBasedVideo);
VELMORA_LIVE(Admob_Manager, _instance, AppID);
VELMORA_LIVE(Admob_Manager, _instance, Interstitial_AdUnit_ID);
VELMORA_LIVE(Admob_Manager, _instance, Interstitial_game_start);
VELMORA_LIVE(Admob_Manager, _instance, Interstitial_game_exit);
VELMORA_LIVE(Admob_Manager, _instance, Interstitial_game_mainmenu);
VELMORA_LIVE(Admob_Manager, _instance, Rewarded_run_over);
VELMORA_LIVE(Admob_Manager, _instance, Rewarded_AdUnit_ID);
VELMORA_OP(Admob_Manager, _instance, Show_RewardedAds);
VELMORA_OP(Admob_Manager, _instance, Destroy_InterstitialAds);
VELMORA_OP(Admob_Manager, _instance, RequestInterstitial);
VELMORA_OP(Admob_Manager, _instance, RequestInterstitial_startgame);
VELMORA_OP(Admob_Manager, _instance, RequestInterstitial_exitgame);
VELMORA_OP(Admob_Manager, _instance, RequestInterstitial_mainmenu);
VELMORA_OP(Admob_Manager, _instance, RequestRewardBasedVideo);
VELMORA_OP(Admob_Manager, _instance, Init_Admob);
VELMORA_OP(Admob_Manager, _instance, Interstitial_HandleOnAdLoaded);
VELMORA_OP(Admob_Manager, _instance, Interstitial_HandleOnAdOpened);
VELMORA_OP(Admob_Manager, _instance, Interstitial_HandleOnAdClosed);
VELMORA_OP(Admob_Manager, _instance, Interstitial_HandleOnAdLeavingApplication);
VELMORA_OP(Admob_Manager, _instance, HandleRewardBasedVideoLoaded);
VELMORA_OP(Admob_Manager, _instance, HandleRewardBasedVideoOpened);
VELMORA_OP(Admob_Manager, _instance, HandleRewardBasedVideoStarted);
VELMORA_OP(Admob_Manager, _instance, HandleRewardBasedVideoClosed);
VELMORA_OP(Admob_Manager, _instance, HandleRewardBasedVideoLeftApplication);
// Each operation binds one placement name as the argument, as in
// Admob_Manager.Show_InterstitialAds_mainmenu. The constant exists so that the registration runs
// during static initialization.
static const bool kShowOps = [] {
  for (const char* p : {"startgame", "exitgame", "mainmenu", "generic"})
    engine::Registry::registerOp(std::string("Admob_Manager.Show_InterstitialAds_") + p, [p] {
      // The component is looked up at each call rather than captured, since a level reload
      // replaces it. The captured p points to a string literal, so it stays valid.
      if (Admob_Manager* a = Admob_Manager::SharedInstance()) a->Show_InterstitialAds(p);
    });
  return true;
}();

// Falls back to the first such component in the current scene. The result is null with no engine
// running or none in the scene, so callers have to check it.
Admob_Manager* Admob_Manager::SharedInstance() {
  if (!_instance)
    if (engine::Engine* eng = engine::Engine::current())
      if (auto found = eng->scene().findAll<Admob_Manager>(); !found.empty()) _instance = found.front();
  return _instance;
}

void Admob_Manager::configure(const engine::ComponentConfig& cfg) {
  // An account setting of the build, when given, wins over the level's value.
  auto unit = [&cfg](const char* key, const char* setting) {
    // With "A" in the level and "B" in the setting the result is "B"; with an empty setting, or no
    // setting name at all, it stays "A".
    std::string v = cfg.str(key, "");
    if (setting) {
      std::string s = engine::Settings::str(setting);
      if (!s.empty()) v = s;
    }
    return v;
  };
  AppID = unit("AppID", "ads_app_id");
  Interstitial_AdUnit_ID = unit("Interstitial_AdUnit_ID", "ad_unit_interstitial");
  Interstitial_game_start = unit("Interstitial_game_start", nullptr);
  Interstitial_game_exit = unit("Interstitial_game_exit", nullptr);
  Interstitial_game_mainmenu = unit("Interstitial_game_mainmenu", nullptr);
  Rewarded_run_over = unit("Rewarded_run_over", "ad_unit_rewarded");
  Rewarded_AdUnit_ID = unit("Rewarded_AdUnit_ID", nullptr);
}

// Set this early so that SharedInstance() needs no scene search before start() runs.
void Admob_Manager::awake() { _instance = this; }

Admob_Manager::~Admob_Manager() {
  // Covers a component deleted without onDestroy(). After onDestroy() a second pass changes
  // nothing, as the video pointer is null and the interstitial events are already empty.
  letGo();
  // Only the cached component resets the pointer, so an old one that goes after its successor
  // awoke leaves the successor in place.
  if (_instance == this) _instance = nullptr;
}

void Admob_Manager::onDestroy() {
  letGo();
  if (_instance == this) _instance = nullptr;
}

void Admob_Manager::letGo() {
  // The SDK outlives the level (a restart loads it anew): nothing it keeps may call back here.
  for (auto* ad : {&interstitial, &interstitial_startgame, &interstitial_exitgame, &interstitial_mainmenu})
    if (*ad) (*ad)->events.clear();
  // The video belongs to the SDK and is held as a raw pointer. Its address is compared with the
  // current SDK's video before it is followed, so a pointer from an SDK since replaced or removed
  // is dropped without being touched.
  if (rewardBasedVideo && platform::Services::ads && rewardBasedVideo == &platform::Services::ads->rewardedVideo())
    rewardBasedVideo->events.clear();
  rewardBasedVideo = nullptr;
}

void Admob_Manager::start() {
  _instance = this;
  Init_Admob();
}

void Admob_Manager::Init_Admob() {
  platform::AdsSdk* sdk = platform::Services::ads;
  // With no SDK the component stays idle: the ad slots and the video pointer remain null, and the
  // request and show methods test for that.
  if (!sdk) return;
  sdk->initialize(AppID);
  RequestInterstitial();
  RequestInterstitial_startgame();
  RequestInterstitial_exitgame();
  RequestInterstitial_mainmenu();
  rewardBasedVideo = &sdk->rewardedVideo();
  videoFailure.reserve(64);  // the reason of a failed load, kept
  platform::AdEvents& e = rewardBasedVideo->events;
  // The SDK's one video object outlives this component, so handlers from an earlier subscriber are
  // dropped before new ones go in. All are in place before the first request below.
  e.clear();
  e.loaded = [this] { HandleRewardBasedVideoLoaded(); };
  e.failedToLoad = [this](const std::string& m) { HandleRewardBasedVideoFailedToLoad(m); };
  e.opened = [this] { HandleRewardBasedVideoOpened(); };
  e.started = [this] { HandleRewardBasedVideoStarted(); };
  e.rewarded = [this](const std::string& type, double amount) { HandleRewardBasedVideoRewarded(type, amount); };
  e.closed = [this] { HandleRewardBasedVideoClosed(); };
  e.leftApplication = [this] { HandleRewardBasedVideoLeftApplication(); };
  RequestRewardBasedVideo();
  // Shows the ad only if it has already loaded; otherwise this requests the placement again and
  // shows nothing.
  Show_InterstitialAds("startgame");
}

// Creates, subscribes and loads one interstitial. It returns null when there is no SDK or the SDK
// creates no ad. The placements share the same handlers, so a log line does not tell which ad it
// came from.
std::shared_ptr<platform::InterstitialAd> Admob_Manager::requestFor(const std::string& adUnit) {
  platform::AdsSdk* sdk = platform::Services::ads;
  if (!sdk) return nullptr;
  auto ad = sdk->createInterstitial(adUnit);
  if (!ad) return nullptr;
  platform::AdEvents& e = ad->events;
  e.loaded = [this] { Interstitial_HandleOnAdLoaded(); };
  e.failedToLoad = [this](const std::string& m) { Interstitial_HandleOnAdFailedToLoad(m); };
  e.opened = [this] { Interstitial_HandleOnAdOpened(); };
  e.closed = [this] { Interstitial_HandleOnAdClosed(); };
  e.leftApplication = [this] { Interstitial_HandleOnAdLeavingApplication(); };
  // Comes after the handlers are set, so that an answer given during the call still reaches them.
  ad->load();
  return ad;
}

// A replaced object says nothing more: only the placement's current one is listened to.
static void replace(std::shared_ptr<platform::InterstitialAd>& slot, std::shared_ptr<platform::InterstitialAd> next) {
  if (slot) slot->events.clear();
  // A null next empties the slot, and the following show call for that placement then makes a new
  // request.
  slot = std::move(next);
}

void Admob_Manager::RequestInterstitial() { replace(interstitial, requestFor(Interstitial_AdUnit_ID)); }
void Admob_Manager::RequestInterstitial_startgame() { replace(interstitial_startgame, requestFor(Interstitial_game_start)); }
void Admob_Manager::RequestInterstitial_exitgame() { replace(interstitial_exitgame, requestFor(Interstitial_game_exit)); }
void Admob_Manager::RequestInterstitial_mainmenu() {
  replace(interstitial_mainmenu, requestFor(Interstitial_game_mainmenu));
}

void Admob_Manager::RequestRewardBasedVideo() {
  if (!rewardBasedVideo) return;
  // Set before load(), because an answer arriving during the call clears the flag; set afterwards,
  // it would stay true with nothing pending.
  videoLoading = true;
  rewardBasedVideo->load(Rewarded_run_over);
}

void Admob_Manager::Show_InterstitialAds(const std::string& placement) {
  engine::Log::line("show called");
  // One rule for all slots: show a loaded ad, else call the slot's own request method through the
  // member pointer. The request replaces the object in the slot.
  auto showOr = [](std::shared_ptr<platform::InterstitialAd>& ad, void (Admob_Manager::*request)(), Admob_Manager* self) {
    if (ad && ad->isLoaded()) ad->show();
    else (self->*request)();
  };
  // Names are matched exactly. "generic" has no branch of its own and reaches the last one, as
  // does any unknown name.
  if (placement == "startgame") showOr(interstitial_startgame, &Admob_Manager::RequestInterstitial_startgame, this);
  else if (placement == "mainmenu") showOr(interstitial_mainmenu, &Admob_Manager::RequestInterstitial_mainmenu, this);
  else if (placement == "exitgame") showOr(interstitial_exitgame, &Admob_Manager::RequestInterstitial_exitgame, this);
  else showOr(interstitial, &Admob_Manager::RequestInterstitial, this);
}

void Admob_Manager::Show_RewardedAds() {
  if (!rewardBasedVideo) return;
  if (rewardBasedVideo->isLoaded()) rewardBasedVideo->show();
  else RequestRewardBasedVideo();
}

void Admob_Manager::Destroy_InterstitialAds() {
  // Acts on the generic interstitial alone, and the slot keeps its pointer to the object.
  if (interstitial) interstitial->destroy();
}

void Admob_Manager::Interstitial_HandleOnAdLoaded() { engine::Log::line("HandleAdLoaded event received"); }
void Admob_Manager::Interstitial_HandleOnAdFailedToLoad(const std::string& message) {
  engine::Log::line("HandleFailedToReceiveAd event received with message: ", message);
}
void Admob_Manager::Interstitial_HandleOnAdOpened() { engine::Log::line("HandleAdOpened event received"); }
void Admob_Manager::Interstitial_HandleOnAdClosed() {
  engine::Log::line("HandleAdClosed event received");
  // Every placement's ad reports here, but only the generic one is renewed. The others are
  // requested again when a show call finds them not loaded.
  RequestInterstitial();
}
void Admob_Manager::Interstitial_HandleOnAdLeavingApplication() {
  engine::Log::line("HandleAdLeavingApplication event received");
}

void Admob_Manager::HandleRewardBasedVideoLoaded() {
  videoLoading = false;
  // Keeps the rule that an empty reason means the last answer was a successful load.
  videoFailure.clear();
  engine::Log::line("HandleRewardBasedVideoLoaded event received");
}
// An empty message is stored as "no fill", so that pages can still tell a failure from a load by
// videoFailure being non-empty.
void Admob_Manager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
  videoLoading = false;
  // Assigned in place: a failed load (each save-me page without an ad server) allocates nothing.
  if (message.empty()) videoFailure.assign("no fill");
  else videoFailure.assign(message);
  engine::Log::line("HandleRewardBasedVideoFailedToLoad event received with message: ", message);
}
void Admob_Manager::HandleRewardBasedVideoOpened() { engine::Log::line("HandleRewardBasedVideoOpened event received"); }
void Admob_Manager::HandleRewardBasedVideoStarted() { engine::Log::line("HandleRewardBasedVideoStarted event received"); }
void Admob_Manager::HandleRewardBasedVideoRewarded(const std::string& type, double amount) {
  std::ostringstream s;
  // The stream prints an amount of 10 as "10", where std::to_string would give "10.000000".
  s << amount;
  engine::Log::line("HandleRewardBasedVideoRewarded event received for " + s.str() + " " + type);
  javafunctioncall::Set_Flurry_Event(javafunctioncall::URN_USE);
  // Without a save-me screen the reward is logged and counted, and no run is continued.
  if (SaveMeScreenManager* saveMe = SaveMeScreenManager::saveMeScreenManager) saveMe->continueGame();
}
void Admob_Manager::HandleRewardBasedVideoClosed() {
  engine::Log::line("HandleRewardBasedVideoClosed event received");
  // Asks for the next video at once, which sets videoLoading again until the SDK answers.
  RequestRewardBasedVideo();
}
void Admob_Manager::HandleRewardBasedVideoLeftApplication() {
  engine::Log::line("HandleRewardBasedVideoLeftApplication event received");
}

}  // namespace velmora
