/*
 * Forwards the game's ad, analytics and activity requests to platform plugins by method name,
 * through class-wide functions that share two plugin objects created on demand. start reads the
 * settings before it creates either plugin, because the ad units and the analytics key are handed
 * over right after creation. The ad-manager plugin is made once the network is reachable, at start
 * or in a later update, and its replies come back through onMessage. Ad-manager requests made
 * before that are dropped, not queued.
 */
#include "services/javafunctioncall.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"

namespace velmora {

VELMORA_COMPONENT(javafunctioncall);
VELMORA_STATIC(javafunctioncall, TOPLEFT);
VELMORA_STATIC(javafunctioncall, TOPCENTER);
VELMORA_STATIC(javafunctioncall, TOPRIGHT);
VELMORA_STATIC(javafunctioncall, CENTERED);
VELMORA_STATIC(javafunctioncall, BOTTOMLEFT);
VELMORA_STATIC(javafunctioncall, BOTTOMCENTER);
VELMORA_STATIC(javafunctioncall, BOTTOMRIGHT);
VELMORA_STATIC(javafunctioncall, START_EVENT);
VELMORA_STATIC(javafunctioncall, HOME_EVENT);
VELMORA_STATIC(javafunctioncall, EXIT_EVENT);
VELMORA_STATIC(javafunctioncall, POWER_MASK_PURCHASE);
VELMORA_STATIC(javafunctioncall, BIKE_PURCHASE);
VELMORA_STATIC(javafunctioncall, URN_PURCHASE);
VELMORA_STATIC(javafunctioncall, POWER_MASK_USE);
VELMORA_STATIC(javafunctioncall, BIKE_USE);
VELMORA_STATIC(javafunctioncall, URN_USE);
VELMORA_STATIC(javafunctioncall, PLAYER_DIE);
VELMORA_STATIC(javafunctioncall, POWER_MASK_UPGRADE);
VELMORA_STATIC(javafunctioncall, BIKE_UPGRADE);
VELMORA_STATIC(javafunctioncall, MAGNET_UPGRADE);
VELMORA_STATIC(javafunctioncall, ROLLER_SKATES_UPGRADE);
VELMORA_STATIC(javafunctioncall, GLIDER_UPGRADE);
VELMORA_STATIC(javafunctioncall, GAME_PLAY_EVENT);
VELMORA_STATIC(javafunctioncall, TOVAN_DIE);
VELMORA_STATIC(javafunctioncall, LISEL_DIE);
VELMORA_STATIC(javafunctioncall, dFPJavaObject);
VELMORA_STATIC(javafunctioncall, flurryJavaObject);
VELMORA_STATIC(javafunctioncall, interstitialAdUnitId);
VELMORA_STATIC(javafunctioncall, standardBannerAdUnitId);
VELMORA_STATIC(javafunctioncall, errorString);
VELMORA_STATIC(javafunctioncall, bridge);
// The key is restored at boot but not traceable: it is an account secret.
static const bool kFlurryKeyReset = engine::Registry::registerReset(&javafunctioncall::flurryAppId);
static const bool kMappingReset = engine::Registry::registerReset(&javafunctioncall::AD_MAPPING);
// Writes "id:type" pairs in ascending id order, as std::map iterates; after start the line begins
// "AD_MAPPING 1:-1 2:-1 3:5".
static const bool kMappingTrace = engine::Registry::registerOp("javafunctioncall.logAD_MAPPING", [] {
  std::string s = "AD_MAPPING";
  for (const auto& [net, type] : javafunctioncall::AD_MAPPING) s += " " + std::to_string(net) + ":" + std::to_string(type);
  engine::Log::line(s);
});
VELMORA_STATIC_OP(javafunctioncall, InitDFP);
VELMORA_STATIC_OP(javafunctioncall, Display_UnLoadBannerAd);
VELMORA_STATIC_OP(javafunctioncall, Check_Force_Update);
VELMORA_STATIC_OP(javafunctioncall, Display_AlertBox);
VELMORA_STATIC_OP(javafunctioncall, FlurryEndSession);
VELMORA_STATIC_OP(javafunctioncall, Display_LoadFlurry);
VELMORA_STATIC_OP(javafunctioncall, Display_LoadAdMobBanner);
VELMORA_STATIC_OP(javafunctioncall, Display_LoadAdMobBanner_FullScreen);
VELMORA_STATIC_OP(javafunctioncall, Display_LoadPromo);
VELMORA_STATIC_OP(javafunctioncall, Display_LoadInMobBanner);
VELMORA_STATIC_OP(javafunctioncall, Display_LoadInMobBanner_FullScreen);
VELMORA_STATIC_OP(javafunctioncall, Display_UnLoadInmob);
// The six requests of the page manager's ad switch and the others, callable one by one.
static const bool kLoadOps = [] {
  // Registers all 24 pairs of three classes and eight types, including pairs the switch ignores,
  // such as class 2 with type 0. c and t are captured by value because the loop variables are gone
  // when an operation runs.
  for (int c = 0; c <= 2; ++c)
    for (int t = 0; t <= 7; ++t)
      engine::Registry::registerOp(
          "javafunctioncall.LoadAdAcordingToNetworkValue_" + std::to_string(c) + "_" + std::to_string(t),
          [c, t] { javafunctioncall::LoadAdAcordingToNetworkValue(c, t); });
  // Capturing arg as a pointer is enough, since it points to a string literal. bridge is looked up
  // when the operation runs, as it may still be null at registration.
  for (const char* arg : {"INTERSTITIAL", "BANNER"})
    engine::Registry::registerOp(std::string("javafunctioncall.onReceiveAd_") + arg, [arg] {
      if (javafunctioncall::bridge) javafunctioncall::bridge->onReceiveAd(arg);
    });
  for (const char* e : {"START_EVENT", "GAME_PLAY_EVENT", "URN_USE", "TOVAN_DIE", "LISEL_DIE"})
    engine::Registry::registerOp(std::string("javafunctioncall.Set_Flurry_Event_") + e,
                                 [e] { javafunctioncall::Set_Flurry_Event(e); });
  // The value itself carries no meaning; it lets the registrations run as part of a static
  // initialiser.
  return true;
}();

namespace {

// Account settings of the build; the house-ad server takes these units as they are.
constexpr const char* kDefaultInterstitialUnit = "/6475/velmora/house/fullscreen_portrait";
constexpr const char* kDefaultBannerUnit = "/6475/velmora/house/banner";

// An empty setting counts as absent, so an ad unit cannot be blanked through the settings.
std::string settingOr(const char* key, const char* def) {
  std::string v = engine::Settings::str(key);
  return v.empty() ? def : v;
}

}  // namespace

// Both ad units are non-empty afterwards, since the defaults fill in; InitDFP relies on this to
// tell whether the settings have been read. The analytics key has no default and may stay empty.
void javafunctioncall::readSettings() {
  interstitialAdUnitId = settingOr("ad_unit_interstitial", kDefaultInterstitialUnit);
  standardBannerAdUnitId = settingOr("ad_unit_banner", kDefaultBannerUnit);
  flurryAppId = engine::Settings::str("analytics_key");
}

// A missing network service counts as unreachable, which puts off creating the ad-manager plugin.
bool javafunctioncall::networkReachable() {
  return platform::Services::network && platform::Services::network->reachable();
}

void javafunctioncall::awake() { bridge = this; }

// Only the instance that bridge still names clears it. The plugin objects are class-wide and stay
// in place, so a later instance finds them already made.
void javafunctioncall::onDestroy() {
  if (bridge == this) bridge = nullptr;
}

void javafunctioncall::start() {
  // Must be set before InitDFP, which gives the plugin the name of this instance's object for its
  // callbacks.
  bridge = this;
  readSettings();
  if (networkReachable() && !dFPJavaObject) {
    InitDFP();
    // InitDFP can leave dFPJavaObject null; this request is then dropped and update tries the pair
    // again.
    callDfp("loadBannerAd");
  }
  // Assigned as a whole, so a second start restores the same ten entries instead of adding to
  // them.
  AD_MAPPING = {{ADMOB, -1},         {FLURRY, -1},     {INMOBI_BANNER, 5}, {TAPJOY_BANNER, -1},
                {ADMOB_DFP_BANNER, -1}, {ADMOB_SIMPLE, -1}, {INMOBI_FULL, 6},  {ADMOB_FULL, 1},
                {FLURRY_FULL, 3},    {ADMOB_BANNER, 0}};
  // Comes after readSettings because the first event also creates the analytics plugin and sends
  // it flurryAppId.
  Set_Flurry_Event(START_EVENT);
}

void javafunctioncall::update() {
  // The ad-manager plugin comes with the first frame in which the network is there.
  if (!dFPJavaObject && networkReachable()) {
    // Repeated on each frame with a reachable network until creation succeeds; from then on the
    // null test keeps a second plugin from being made.
    InitDFP();
    callDfp("loadBannerAd");
  }
}

void javafunctioncall::InitDFP() {
  platform::PluginBridge* plugins = platform::Services::plugins;
  if (!plugins) return;
  // Covers a call made before start: both units are empty only while readSettings has not run.
  if (interstitialAdUnitId.empty() && standardBannerAdUnitId.empty()) readSettings();
  dFPJavaObject = plugins->create(AD_MANAGER_CLASS);
  // The callbacks go by message to this component's object; one made outside the level (a
  // call from a script before set-up) has none to name yet.
  const std::string object = bridge ? bridge->gameObject().name() : std::string();
  // The arguments are told apart by position: object name, interstitial unit, banner unit.
  callDfp("initAd", {object, interstitialAdUnitId, standardBannerAdUnitId});
}

// Ad-manager calls go through here, so callers need no null check; without the plugin a call has
// no effect.
void javafunctioncall::callDfp(const std::string& method, const platform::PluginArgs& args) {
  if (dFPJavaObject) dFPJavaObject->call(method, args);
}

// Creates the analytics plugin on first use and sends it the key once. If creation gives nothing,
// the event is dropped and the next one tries again.
void javafunctioncall::Set_Flurry_Event(const std::string& str) {
  if (!flurryJavaObject) {
    if (platform::PluginBridge* plugins = platform::Services::plugins) {
      flurryJavaObject = plugins->create(ANALYTICS_CLASS);
      if (flurryJavaObject) flurryJavaObject->call("init", {flurryAppId});
    }
  }
  if (!flurryJavaObject) return;
  // The argument list is kept: an event in a frame allocates nothing.
  static platform::PluginArgs args = [] {
    platform::PluginArgs a(1);
    a[0].reserve(64);
    return a;
  }();
  static const std::string kLogEvent = "logEvent";
  // args is shared by all calls, so this function must not run on two threads at once. assign
  // reuses the buffer, and names of up to 64 characters fit the reserved space.
  args[0].assign(str);
  flurryJavaObject->call(kLogEvent, args);
}

// The slot is not left empty: a new banner is asked for right after the old one is destroyed, and
// onReceiveAd shows it when the plugin reports it.
void javafunctioncall::Display_UnLoadBannerAd() {
  if (!dFPJavaObject) return;
  callDfp("destroyBannerAd");
  callDfp("loadBannerAd");
}

void javafunctioncall::LoadAdAcordingToNetworkValue(int classTypeP, int adTypeP) {
  // Only class 2 looks at adTypeP: (2, 7) asks for the update check, (2, 4) for the alert box, and
  // other types there do nothing.
  switch (classTypeP) {
    case AD_CLASS_FULSCREEN:  // every full-screen type ends in an ad-manager interstitial
      callDfp("loadInterstitial");
      break;
    case AD_CLASS_BANNER:
      // Plugin arguments are text, so the position goes out as "5" while BOTTOMCENTER holds its
      // initial value.
      callDfp("showBannerAd", {std::to_string(BOTTOMCENTER)});
      break;
    case AD_CLASS_OTHERS:
      if (adTypeP == AD_TYPE_OTHERS_CHK_FR_UPDATE) Check_Force_Update();
      else if (adTypeP == AD_TYPE_OTHER_ALERT_BOX) Display_AlertBox();
      break;
    default:
      break;
  }
}

namespace {
void onActivity(const std::string& method, const platform::PluginArgs& args = {}) {
  if (platform::PluginBridge* plugins = platform::Services::plugins) plugins->callActivity(method, args);
}
}  // namespace

void javafunctioncall::Check_Force_Update() {
  // displayAd carries no arguments, so class and type, here "2" and "7", have to be sent before
  // it.
  onActivity("setAdType", {std::to_string(AD_CLASS_OTHERS), std::to_string(AD_TYPE_OTHERS_CHK_FR_UPDATE)});
  onActivity("displayAd");
}

void javafunctioncall::Display_AlertBox() {
  onActivity("setAdType", {std::to_string(AD_CLASS_OTHERS), std::to_string(AD_TYPE_OTHER_ALERT_BOX)});
  onActivity("displayAd");
}

void javafunctioncall::FlurryEndSession() {
  // The object is kept after the session ends, so a later event is logged through it without
  // another init.
  if (flurryJavaObject) flurryJavaObject->call("endSession", {});
}

// Margins, key, class and type go first because displayAd itself names none of them. For
// Display_LoadInMobBanner the class and type are "1" and "5".
void javafunctioncall::displayOnActivity(const std::string& key, int adClass, int adType) {
  onActivity("setMarginPortrait", {"0", "0", "0", "0"});
  onActivity("Set_API_KEY", {key});
  onActivity("setAdType", {std::to_string(adClass), std::to_string(adType)});
  onActivity("displayAd");
}

// Needs readSettings to have filled flurryAppId; the AdMob and InMob variants read their setting
// at the time of the call.
void javafunctioncall::Display_LoadFlurry() {
  displayOnActivity(flurryAppId, AD_CLASS_FULSCREEN, AD_TYPE_FULL_FLURRY);
}
void javafunctioncall::Display_LoadAdMobBanner() {
  displayOnActivity(engine::Settings::str("ad_publisher_id"), AD_CLASS_BANNER, AD_TYPE_BANNER_ADMOB);
}
void javafunctioncall::Display_LoadAdMobBanner_FullScreen() {
  displayOnActivity(engine::Settings::str("ad_publisher_id"), AD_CLASS_FULSCREEN, AD_TYPE_FULL_ADMOB);
}
// The package name goes out in the place where the other variants send an account key.
void javafunctioncall::Display_LoadPromo() { displayOnActivity(PACKAGE_ID, AD_CLASS_FULSCREEN, AD_TYPE_FULL_PROMO); }
void javafunctioncall::Display_LoadInMobBanner() {
  displayOnActivity(engine::Settings::str("ad_property_id"), AD_CLASS_BANNER, AD_TYPE_BANNER_INMOBI);
}
void javafunctioncall::Display_LoadInMobBanner_FullScreen() {
  displayOnActivity(engine::Settings::str("ad_property_id"), AD_CLASS_FULSCREEN, AD_TYPE_FULL_INMOBI);
}
void javafunctioncall::Display_UnLoadInmob() { onActivity("removeAd"); }

// Names are matched exactly, case included, and an unknown one is ignored without a log line.
void javafunctioncall::onMessage(const std::string& method, const std::string& arg) {
  if (method == "onReceiveAd") onReceiveAd(arg);
  else if (method == "onAdFailedToLoad") onAdFailedToLoad(arg);
  else if (method == "onAdOpened") onAdOpened(arg);
  else if (method == "onAdClosed") onAdClosed(arg);
  else if (method == "onAdLeftApplication") onAdLeftApplication(arg);
}

void javafunctioncall::onReceiveAd(const std::string& str) {
  // Any text other than "INTERSTITIAL" counts as a banner, which is shown here without a position
  // argument.
  if (str == "INTERSTITIAL") callDfp("showInterstitial");
  else callDfp("showBannerAd");
}

// Keeps only the latest message; no new load is started from here.
void javafunctioncall::onAdFailedToLoad(const std::string& str) { errorString = str; }
void javafunctioncall::onAdOpened(const std::string&) {}
void javafunctioncall::onAdClosed(const std::string&) {}
void javafunctioncall::onAdLeftApplication(const std::string&) {}

}  // namespace velmora
