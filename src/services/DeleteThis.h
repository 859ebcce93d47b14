#pragma once
// The developer panel for trying the ad-manager plugin by hand (page 16), offered on the main
// menu only when the setting debug_ads_page is on. It makes a plugin instance of its own (not
// the game's banner) whose callbacks come to this component's object.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "platform/Platform.h"

namespace engine {
class GameObject;
class UILabel;
class UITextField;
}  // namespace engine

namespace velmora {

class DeleteThis : public engine::Component {
 public:
  static inline DeleteThis* deleteThis = nullptr;
  static constexpr const char* SAMPLE_BANNER_ID = "/6475/velmora/house/sample_banner";

  // ---- Settings: the panel's parts ----------------------------------------------------------
  engine::GameObject* openButton = nullptr;   // on the main menu, with the setting only
  engine::GameObject* beforePanel = nullptr;  // ids and "Instantiate"
  engine::GameObject* afterPanel = nullptr;   // error log and the plugin's buttons
  engine::UITextField* interstitialField = nullptr;
  engine::UITextField* bannerField = nullptr;
  engine::UILabel* errorLabel = nullptr;

  std::shared_ptr<platform::PluginObject> plugin;
  std::string errorLog;

  ~DeleteThis() override;
  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void onMessage(const std::string& method, const std::string& arg) override;

  void callEveryFirstTime();
  void openClicked();
  void backClicked();
  void quitClicked();
  void instantiateClicked();
  void loadAdClicked();
  void showAdClicked();
  void destroyAdClicked();
  void loadInterstitialClicked();
  void showInterstitialClicked();
  void clearErrorLogClicked();
  void editInterstitialClicked();
  void editBannerClicked();

 private:
  void call(const std::string& method, const platform::PluginArgs& args = {});
  void refresh();
};

}  // namespace velmora
