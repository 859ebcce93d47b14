#pragma once
// The platform-side plugins on the desktop, by the class names the game asks for: the
// ad-manager plugin and the running activity's ads over the house-ad server, and analytics.
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/net/Analytics.h"
#include "platform/net/HouseAds.h"

namespace platform {

class HousePlugins : public PluginBridge {
 public:
  static constexpr const char* kAdManagerClass = "com.quenvo.googledfpplugin.PlexoDFPClass";
  static constexpr const char* kAnalyticsClass = "com.quenvo.flurryplugin.PlexoFlurryClass";

  // analyticsFile: "" keeps events off the disk.
  HousePlugins(HouseAds& ads, Http* http, std::string analyticsFile);
  std::shared_ptr<PluginObject> create(const std::string& className) override;
  void callActivity(const std::string& method, const PluginArgs& args) override;
  std::vector<PluginMessage> takeMessages() override;
  // At exit: each analytics object sends what is waiting within `seconds` and keeps the rest.
  void finish(double seconds);

 private:
  HouseAds& ads_;
  Http* http_;
  std::string analyticsFile_;
  std::vector<std::weak_ptr<Analytics>> analytics_;
};

}  // namespace platform
