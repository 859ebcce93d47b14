/*
 * Routes the game's plugin requests by class name to the house ads or to a new analytics object,
 * and its activity calls to the house ads. Analytics objects are held weakly, so this list never
 * keeps one alive.
 */
#include "platform/net/HousePlugins.h"

#include "engine/Log.h"
#include "engine/Time.h"

namespace platform {

HousePlugins::HousePlugins(HouseAds& ads, Http* http, std::string analyticsFile)
    : ads_(ads), http_(http), analyticsFile_(std::move(analyticsFile)) {}

std::shared_ptr<PluginObject> HousePlugins::create(const std::string& className) {
  if (className == kAdManagerClass) return ads_.makeAdManager();
  if (className == kAnalyticsClass) {
    auto a = std::make_shared<Analytics>(http_, analyticsFile_);
    analytics_.push_back(a);
    return a;
  }
  engine::Log::line("plugins: no class " + className);
  return nullptr;
}

void HousePlugins::callActivity(const std::string& method, const PluginArgs& args) {
  if (!ads_.activity(method, args))
    engine::Log::line("activity: no method " + method + " with " + std::to_string(args.size()) + " arguments");
}

void HousePlugins::finish(double seconds) {
  for (const auto& w : analytics_)
    if (auto a = w.lock()) a->finish(seconds);
}

std::vector<PluginMessage> HousePlugins::takeMessages() {
  // Expired entries go first, so the list does not grow with dropped objects.
  std::erase_if(analytics_, [](const std::weak_ptr<Analytics>& w) { return w.expired(); });
  // Every call passes one fixed kStep, however much time has really passed.
  for (const auto& w : analytics_)
    if (auto a = w.lock()) a->poll(engine::Time::kStep);
  return ads_.takeMessages();
}

}  // namespace platform
