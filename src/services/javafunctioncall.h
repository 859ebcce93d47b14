#pragma once
// The game's one door to the platform-side plugins: the ad-manager plugin (banners and
// interstitials, calling the game back by message to this component's object), the analytics
// plugin and the running activity's full-screen, alert and force-update methods. Nearly
// everything is class-wide, so any screen calls it without a reference.
#include <map>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "platform/Platform.h"

namespace velmora {

class javafunctioncall : public engine::Component {
 public:
  // ---- Ad network ids ---------------------------------------------------------------------
  static constexpr int ADMOB = 1, FLURRY = 2, INMOBI_BANNER = 3, TAPJOY_BANNER = 4, ADMOB_DFP_BANNER = 5,
                       ADMOB_SIMPLE = 6, INMOBI_FULL = 7, ADMOB_FULL = 8, FLURRY_FULL = 9, ADMOB_BANNER = 10;
  // ---- Ad types (second argument of "setAdType") and ad classes (first) -----------------------
  static constexpr int AD_TYPE_BANNER_ADMOB = 0, AD_TYPE_FULL_ADMOB = 1, AD_TYPE_FULL_PROMO = 2,
                       AD_TYPE_FULL_FLURRY = 3, AD_TYPE_OTHER_ALERT_BOX = 4, AD_TYPE_BANNER_INMOBI = 5,
                       AD_TYPE_FULL_INMOBI = 6, AD_TYPE_OTHERS_CHK_FR_UPDATE = 7;
  static constexpr int AD_CLASS_FULSCREEN = 0, AD_CLASS_BANNER = 1, AD_CLASS_OTHERS = 2;
  // ---- Placements (the same six as the remote ad configuration) ----------------------------
  static constexpr int PAUSE_MAIN_MENU = 0, LIFE_LOST = 1, IN_GAME = 2, STORE_MENU = 3, OTHER_MENU = 4,
                       FLURRY_FULLSCREEN = 5;
  // ---- Banner positions ---------------------------------------------------------------------
  static inline int TOPLEFT = 0, TOPCENTER = 1, TOPRIGHT = 2, CENTERED = 3, BOTTOMLEFT = 4, BOTTOMCENTER = 5,
                    BOTTOMRIGHT = 6;

  static inline std::map<int, int> AD_MAPPING;  // ad network id -> ad type (-1: none of its own)

  // ---- Analytics event names ------------------------------------------------------------------
  static inline std::string START_EVENT = "START_EVENT", HOME_EVENT = "HOME_EVENT", EXIT_EVENT = "EXIT_EVENT",
                            POWER_MASK_PURCHASE = "POWER_MASK_PURCHASE", BIKE_PURCHASE = "BIKE_PURCHASE",
                            URN_PURCHASE = "URN_PURCHASE", POWER_MASK_USE = "POWER_MASK_USE", BIKE_USE = "BIKE_USE",
                            URN_USE = "URN_USE", PLAYER_DIE = "PLAYER_DIE", POWER_MASK_UPGRADE = "POWER_MASK_UPGRADE",
                            BIKE_UPGRADE = "BIKE_UPGRADE", MAGNET_UPGRADE = "MAGNET_UPGRADE",
                            ROLLER_SKATES_UPGRADE = "ROLLER_SKATES_UPGRADE", GLIDER_UPGRADE = "GLIDER_UPGRADE",
                            GAME_PLAY_EVENT = "GAME_PLAY_EVENT", TOVAN_DIE = "TOVAN_DIE", LISEL_DIE = "LISEL_DIE";

  // ---- Class-wide state -----------------------------------------------------------------------
  static inline std::shared_ptr<platform::PluginObject> dFPJavaObject;     // the ad-manager plugin
  static inline std::shared_ptr<platform::PluginObject> flurryJavaObject;  // the analytics plugin
  static inline std::string interstitialAdUnitId, standardBannerAdUnitId;  // settings of the build
  static inline std::string flurryAppId;  // the analytics key: a secret, never traced or logged
  static inline std::string errorString;  // the ad-manager plugin's last failure message
  static inline javafunctioncall* bridge = nullptr;  // the live instance (its object gets the callbacks)

  // Plugin classes, as the platform knows them.
  static constexpr const char* AD_MANAGER_CLASS = "com.quenvo.googledfpplugin.PlexoDFPClass";
  static constexpr const char* ANALYTICS_CLASS = "com.quenvo.flurryplugin.PlexoFlurryClass";
  static constexpr const char* PACKAGE_ID = "com.quenvo.velmora";

  // ---- Component ------------------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void onMessage(const std::string& method, const std::string& arg) override;
  // Before the screens: the banner and START_EVENT go out as the level starts.
  int setupOrder() const override { return -100; }

  // ---- Operations -----------------------------------------------------------------------------
  static void InitDFP();
  static void Set_Flurry_Event(const std::string& str);
  static void Display_UnLoadBannerAd();
  static void LoadAdAcordingToNetworkValue(int classTypeP, int adTypeP);
  static void Check_Force_Update();
  static void Display_AlertBox();
  static void FlurryEndSession();
  static void Display_LoadFlurry();
  static void Display_LoadAdMobBanner();
  static void Display_LoadAdMobBanner_FullScreen();
  static void Display_LoadPromo();
  static void Display_LoadInMobBanner();
  static void Display_LoadInMobBanner_FullScreen();
  static void Display_UnLoadInmob();

  // ---- Callbacks of the ad-manager plugin ------------------------------------------------------
  void onReceiveAd(const std::string& str);
  void onAdFailedToLoad(const std::string& str);
  void onAdOpened(const std::string& str);
  void onAdClosed(const std::string& str);
  void onAdLeftApplication(const std::string& str);

  // The build's account settings, read once the settings are loaded.
  static void readSettings();
  static bool networkReachable();

 private:
  static void callDfp(const std::string& method, const platform::PluginArgs& args = {});
  static void displayOnActivity(const std::string& key, int adClass, int adType);
};

}  // namespace velmora
