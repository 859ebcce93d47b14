#pragma once
// Interstitial and rewarded-video ads. So far only what the menus call: the shared instance
// (none until the ads component is in the game) and the interstitial of a placement.
#include <string>

#include "engine/Component.h"

namespace velmora {

class Admob_Manager : public engine::Component {
 public:
  static inline Admob_Manager* _instance = nullptr;
  static Admob_Manager* SharedInstance() { return _instance; }

  // Shows the interstitial of a placement ("startgame", "exitgame", "mainmenu"), or asks for it.
  virtual void Show_InterstitialAds(const std::string& placement) = 0;
};

}  // namespace velmora
