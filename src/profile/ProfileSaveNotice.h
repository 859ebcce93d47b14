#pragma once
// Tells the player, on every page, that progress could not be saved and why, for as long as
// changes wait to be saved (the profile keeps them and tries again). The notice object is
// shown while there is a problem; its label gets the reason.
#include <string>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class ProfileSaveNotice : public engine::Component {
 public:
  static inline ProfileSaveNotice* profileSaveNotice = nullptr;
  engine::GameObject* notice = nullptr;
  engine::UILabel* reasonLabel = nullptr;
  bool shown = false;
  std::string reason;  // as the store gives it; "" while everything is saved

  // What the player reads for a store's reason.
  static std::string describe(const std::string& reason);

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

 private:
  engine::GameObject* reasonObject_ = nullptr;
};

}  // namespace velmora
