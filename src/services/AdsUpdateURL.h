#pragma once
// Asks the ad configuration server, once per launch, which ad network to use at one of six
// placements, and keeps the answer (a decimal integer) in the profile store. The game carries
// one instance per placement.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace platform {
class WebRequest;
}

namespace velmora {

class AdsUpdateURL : public engine::Component {
 public:
  static constexpr int PAUSE_MAIN_MENU = 0, LIFE_LOST = 1, IN_GAME = 2, STORE_MENU = 3, OTHER_MENU = 4,
                       FLURRY_FULLSCREEN = 5;
  // Request addresses on the ad configuration server (setting ad_config_server).
  static constexpr const char* URL_PAUSE_MAIN_MENU = "/ads/getAdv.php?g_id=5&e_id=8&p_id=4";
  static constexpr const char* URL_LIFE_LOST = "/ads/getAdv.php?g_id=5&e_id=9&p_id=4";
  static constexpr const char* URL_IN_GAME = "/ads/getAdv.php?g_id=5&e_id=10&p_id=4";
  static constexpr const char* URL_STORE_MENU = "/ads/getAdv.php?g_id=5&e_id=11&p_id=4";
  static constexpr const char* URL_OTHER_MENU = "/ads/getAdv.php?g_id=5&e_id=12&p_id=4";
  static constexpr const char* URL_FLURRY_FULLSCREEN = "/ads/getAdv.php?g_id=5&e_id=13&p_id=4";
  // The profile keys, by placement.
  static inline std::array<std::string, 6> adNetworkId = {
      "AD_VALUE_PAUSE_MAIN_MENU", "AD_VALUE_LIFE_LOST", "AD_VALUE_IN_GAME",
      "AD_VALUE_STORE_MENU",      "AD_VALUE_OTHER_MENU", "AD_VALUE_FLURRY_FULLSCREEN"};

  int currUrlType = 0;  // the placement served, 0..5
  std::string url;      // the address requested

  // Every live instance in level order, for the trace ("AdsUpdateURL.url" lists all six).
  static inline std::vector<AdsUpdateURL*> instances;

  ~AdsUpdateURL() override;
  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void start() override;
  void onDestroy() override;

  void callEveryFirstTime();
  // A body holding one decimal integer (white space around it and a sign allowed); false otherwise.
  static bool parseValue(const std::string& body, int& out);
  static std::string placementUrl(int type);  // "" outside 0..5

 private:
  engine::Routine WaitForRequest(std::shared_ptr<platform::WebRequest> request);
};

}  // namespace velmora
