#pragma once
// The bridge to the platform-side ad and analytics plugins. So far only the names the screens
// use. The plugins are not wired yet: each request is written to the log and goes no further.
#include <string>

#include "engine/Log.h"

namespace velmora {

class javafunctioncall {
 public:
  // Ad classes and ad types of LoadAdAcordingToNetworkValue.
  static constexpr int AD_CLASS_FULSCREEN = 0, AD_CLASS_BANNER = 1, AD_CLASS_OTHERS = 2;
  static constexpr int AD_TYPE_BANNER_ADMOB = 0, AD_TYPE_FULL_ADMOB = 1, AD_TYPE_FULL_PROMO = 2,
                       AD_TYPE_FULL_FLURRY = 3, AD_TYPE_OTHER_ALERT_BOX = 4, AD_TYPE_BANNER_INMOBI = 5,
                       AD_TYPE_FULL_INMOBI = 6, AD_TYPE_OTHERS_CHK_FR_UPDATE = 7;

  // Analytics events sent by the screens.
  static inline std::string POWER_MASK_USE = "POWER_MASK_USE";
  static inline std::string BIKE_USE = "BIKE_USE";
  static inline std::string GAME_PLAY_EVENT = "GAME_PLAY_EVENT";

  static void Set_Flurry_Event(const std::string& str) { engine::Log::line("ad bridge absent: Set_Flurry_Event " + str); }
  static void Display_UnLoadBannerAd() { engine::Log::line("ad bridge absent: Display_UnLoadBannerAd"); }
  static void LoadAdAcordingToNetworkValue(int classTypeP, int adTypeP) {
    engine::Log::line("ad bridge absent: LoadAdAcordingToNetworkValue " + std::to_string(classTypeP) + " " +
                      std::to_string(adTypeP));
  }
};

}  // namespace velmora
